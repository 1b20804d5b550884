/*
 * Pushes nearby rigid bodies away from a point and plays an effect there. The big coin takes its
 * strength from the hub's tuning and blasts once, directly from a contact. The bomb works in two
 * stages: a contact starts a timer, which puts an explosion template in the bomb's place and
 * removes the bomb. That explosion then pushes on its fixed updates until its own timer removes
 * it.
 */
#include "pieces/blasts.hpp"

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "pieces/effects_at.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

namespace cp {

// --- big coin ---------------------------------------------------------------------------------------

void BigCoinScript::awake() {
    gameManagerScript = contract::onHub<GameManagerScript>(scene());
    // Without a hub power stays 0, so the blast pushes nothing though its effect still plays.
    if (gameManagerScript) {
        power = gameManagerScript->tuning.bigCoinPower;
        radius = gameManagerScript->tuning.bigCoinRadius;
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
    playEffectAt(scene(), blastEffect, c);
}

// --- bomb and explosion -------------------------------------------------------------------------------

void BombScript::onContact(GameObject&) {
    invoke(4.0f, [this] { Explosion(); });
}

void BombScript::Explosion() {
    // With no template set the bomb still disappears, just without an explosion.
    if (explosion) scene().instantiate(*explosion, gameObject().position(), gameObject().rotation());
    scene().destroy(gameObject());
}

void Explosion::awake() {
    // timeOut is read here, once: changing it after awake does not move the removal.
    invoke(timeOut, [this] { DestroyNow(); });
    if (auto* hub = contract::onHub<GameManagerScript>(scene())) ++hub->effects.explosions;
    playEffectAt(scene(), blastEffect, gameObject().position());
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

}  // namespace cp
