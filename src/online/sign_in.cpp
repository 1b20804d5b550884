/*
 * Connects the sign-in, sign-out and achievements controls to the game-service client and mirrors
 * the sign-in state in Inventory::loggedIn. Signing in changes that field only when the service
 * answers, whereas signing out clears it at once.
 */
#include "online/sign_in.hpp"

#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "platform/engine.hpp"
#include "platform/online_clients.hpp"

namespace cp {

namespace {

Inventory* controllerInventory(Component& self) {
    if (auto* inventory = contract::onHub<Inventory>(self.scene())) return inventory;
    self.services().log().warning("No Inventory on the object tagged GameController");
    return nullptr;
}

GameServiceClient* client(Component& self) {
    GameServiceClient* c = self.services().gameService;
    if (!c) self.services().log().warning("No game-service client");
    return c;
}

}  // namespace

void SignIn::start() {
    inventory = controllerInventory(*this);
}

void SignIn::GetOnline() {
    // A control shown this frame can be pressed before its first frame has run.
    if (!inventory) inventory = controllerInventory(*this);
    GameServiceClient* service = client(*this);
    if (!service || !inventory) return;
    std::weak_ptr<int> alive = alive_;
    // The raw scene pointer is used only after the alive_ check in the callback. The Inventory is
    // looked up again by its id, so one destroyed while the answer was pending is skipped; a
    // failed sign-in writes 0.
    Scene* scene = &this->scene();
    const ObjectId holder = inventory->objectId();
    service->authenticate([alive, scene, holder](bool success) {
        if (alive.expired()) return;
        if (GameObject* object = scene->get(holder))
            if (auto* inv = object->getComponent<Inventory>()) inv->loggedIn = success ? 1 : 0;
    });
}

void SignOut::start() {
    inventory = controllerInventory(*this);
}

void SignOut::GoOffline() {
    if (!inventory) inventory = controllerInventory(*this);
    // The field is cleared even without a client, so the game still shows the player signed out.
    if (inventory) inventory->loggedIn = 0;
    if (GameServiceClient* service = client(*this)) service->signOut();
}

void ShowAchievements::Show() {
    if (GameServiceClient* service = client(*this)) service->showAchievements();
}

}  // namespace cp
