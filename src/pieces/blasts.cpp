#include "pieces/blasts.hpp"

#include <algorithm>
#include <cmath>

#include "core/game_manager.hpp"
#include "inventory/inventory.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/prize_basic.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

namespace cp {

// --- side pits ------------------------------------------------------------------------------------

void CoinDestroyerScript::awake() {
    thisDestroyer = &gameObject();
    thisDestroyer->setTag("Destroyer");
    if (auto* c = thisDestroyer->getComponent<Collider>())
        c->setTrigger(false);
    else
        thisDestroyer->addComponent<Collider>(ColliderShape::Box, Vec3{1, 1, 1});
}

void CoinDestroyerScript::onContact(GameObject& p) {
    if (!gameManagerScript)
        if (auto* o = scene().findWithTag("GameController"))
            gameManagerScript = o->getComponent<GameManagerScript>();
    if (GameManagerScript* hub = gameManagerScript) {
        if (auto* c = p.getComponent<CoinStandardScript>(); c && c->looseEffect)
            hub->CreateEffect(c->looseEffect);
        if (auto* q = p.getComponent<PrizeBasicScript>(); q && q->looseEffect)
            hub->CreateEffect(q->looseEffect);
    }
    if (countedFrame_ != time().frameCount) {
        countedFrame_ = time().frameCount;
        countedThisFrame_.clear();
    }
    if (std::find(countedThisFrame_.begin(), countedThisFrame_.end(), p.id()) == countedThisFrame_.end()) {
        countedThisFrame_.push_back(p.id());
        ++piecesLost_;
    }
    scene().destroy(p);
}

// --- big coin ---------------------------------------------------------------------------------------

void BigCoinScript::awake() {
    if (auto* o = scene().findWithTag("GameController"))
        gameManagerScript = o->getComponent<GameManagerScript>();
    if (gameManagerScript) {
        power = gameManagerScript->bigCoinPower;
        radius = gameManagerScript->bigCoinRadius;
    }
}

void BigCoinScript::onContact(GameObject&) {
    if (!mustExplode) return;
    Explosion();
    mustExplode = false;
}

void BigCoinScript::Explosion() {
    Vec3 c = gameObject().position();
    for (Collider* collider : scene().physics().overlapSphere(c, radius)) {
        if (auto* body = collider->gameObject().getComponent<Rigidbody>())
            body->addExplosionForce(power, c, radius, 3.0f, ForceMode::Force);
    }
}

// --- bomb and explosion -------------------------------------------------------------------------------

void BombScript::onContact(GameObject&) {
    invoke(4.0f, [this] { Explosion(); });
}

void BombScript::Explosion() {
    if (explosion) scene().instantiate(*explosion, gameObject().position(), gameObject().rotation());
    scene().destroy(gameObject());
}

void Explosion::awake() {
    invoke(timeOut, [this] { DestroyNow(); });
    if (auto* o = scene().findWithTag("GameController"))
        if (auto* hub = o->getComponent<GameManagerScript>()) ++hub->effects.explosions;
}

void Explosion::fixedUpdate() {
    Vec3 c = gameObject().position();
    for (Collider* collider : scene().physics().overlapSphere(c, radius)) {
        if (!collider) continue;
        if (auto* body = collider->gameObject().getComponent<Rigidbody>())
            body->addExplosionForce(power, c, radiusUsed_, upwardForce, ForceMode::VelocityChange);
    }
    radiusUsed_ = time().deltaTime * (radius - radiusUsed_) * 0.5f;
}

void Explosion::DestroyNow() {
    scene().destroy(gameObject());
}

// --- short-lived objects and decorations ----------------------------------------------------------------

void DestroyMeInXXSeconds::awake() {
    startRoutine(StopEmitter());
}

void DestroyMeInXXSeconds::start() {
    if (auto* o = scene().findByName("GameController")) {
        manager = o->getComponent<GameManagerScript>();
        inventory = o->getComponent<Inventory>();
    }
}

Routine DestroyMeInXXSeconds::StopEmitter() {
    co_await wait(waitingTime);
    services().log->info("Destroy");
    scene().destroy(gameObject());
}

void Flotate::awake() {
    bottom = gameObject().localPosition().y;
}

void Flotate::update() {
    float dt = time().deltaTime;
    auto t = static_cast<float>(time().time);
    GameObject& o = gameObject();
    o.rotate({0, 1, 0}, PrimaryRot * dt, Space::World);
    o.rotate({1, 0, 0}, SecondaryRot * dt, Space::Self);
    o.rotate({0, 0, 1}, TertiaryRot * dt, Space::Self);
    Vec3 p = o.localPosition();
    o.setLocalPosition({p.x, bottom + bobHeight * (std::cos((t + bobOffset) * bobSpeed) + 1) * 0.5f, p.z});
}

void Turn_Move::update() {
    float dt = time().deltaTime;
    Space space = World ? Space::World : Space::Self;
    gameObject().rotateEuler({TurnX * dt, TurnY * dt, TurnZ * dt}, space);
    gameObject().translate({MoveX * dt, MoveY * dt, MoveZ * dt}, space);
}

}  // namespace cp
