/*
 * Carries a prize from creation to removal. The creation hook makes it solid and kinematic; the
 * start hook fetches the shared audio source and the clips, then hands the prize to physics.
 * Contacts play sounds by the other object's tag, and a collector or destroyer contact also starts
 * the routine that removes the prize.
 */
#include "pieces/prize_basic.hpp"

#include "core/scene_contract.hpp"
#include "pieces/audio_manager.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

namespace cp {

void PrizeBasicScript::awake() {
    thisPrize = &gameObject();
    thisPrize->setLayer(kIgnoreRaycastLayer);
    if (auto* c = thisPrize->getComponent<Collider>())
        c->setTrigger(false);
    else
        thisPrize->addComponent<Collider>(ColliderShape::Box, Vec3{0.8f, 0.4f, 0.8f});
    if (!loaded && dropEffect) {
        GameObject& effect = scene().instantiate(*dropEffect, thisPrize->position(), Quat::identity());
        effect.setParent(thisPrize);
    }
    // Kinematic until start(), so physics does not move the prize before its first-frame hook.
    if (auto* body = thisPrize->getComponent<Rigidbody>()) body->setKinematic(true);
}

void PrizeBasicScript::start() {
    if (auto* holder = scene().findWithTag(contract::kAudioManager)) {
        audioManager = holder->getComponent<AudioManager>();
        _audio = holder->getComponent<AudioSource>();
    }
    if (_audio) _audio->playOnAwake = false;
    if (audioManager) {
        collectSound = audioManager->prizeCollectSound;
        looseSound = audioManager->prizeLooseSound;
    }
    if (auto* body = thisPrize->getComponent<Rigidbody>()) body->setKinematic(false);
}

void PrizeBasicScript::onContact(GameObject& other) {
    if (!_audio) return;
    if (dropSoundMustPlay && dropSound) {
        _audio->clip = dropSound;
        _audio->play();
        // Cleared only after the sound really played, so the first contact with a source and a
        // clip uses it up.
        dropSoundMustPlay = false;
    }
    if (other.compareTag(contract::kCoinCollector) && collectSound) {
        _audio->clip = collectSound;
        _audio->play();
        // The prize stays for the clip's own length: a 1.5 s clip removes it 1.5 s after the
        // contact.
        startRoutine(DestroyAfterXXseconds(_audio->clip->length));
    }
    if (other.compareTag(contract::kDestroyer) && looseSound) {
        _audio->clip = looseSound;
        _audio->play();
        startRoutine(DestroyAfterXXseconds(_audio->clip->length));
    }
}

Routine PrizeBasicScript::DestroyAfterXXseconds(float waitTime) {
    co_await wait(waitTime);
    scene().destroy(gameObject());
    co_await nextFrame();
}

}  // namespace cp
