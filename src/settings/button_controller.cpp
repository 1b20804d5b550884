/*
 * Finds the Inventory once at start, then polls its login value every frame and switches three
 * widgets to match, so a change of login needs no event to reach them.
 */
#include "settings/button_controller.hpp"

#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "platform/engine.hpp"

namespace cp {

namespace {
// Accepts a null widget, and calls setActive only on a real change.
void show(GameObject* o, bool shown) {
    if (o && o->activeSelf() != shown) o->setActive(shown);
}
}  // namespace

void ButtonController::start() {
    inventory = contract::onHub<Inventory>(scene());
    // Without an Inventory, update returns early and the widgets keep their state.
    if (!inventory) services().log().warning("ButtonController: no Inventory on GameController");
}

void ButtonController::update() {
    if (!inventory) return;
    // Any other value leaves the widgets as they are.
    if (inventory->loggedIn == 1) {
        show(loggedOut, false);
        show(loggedIn, true);
        show(signOut, true);
    } else if (inventory->loggedIn == 0) {
        show(loggedOut, true);
        show(loggedIn, false);
        show(signOut, false);
    }
}

}  // namespace cp
