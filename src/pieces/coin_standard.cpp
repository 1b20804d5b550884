/*
 * Runs a coin from its creation to its end on the board and tells the collector what it is worth.
 * Creation holds the coin still, and start releases it to physics after looking up the hub, the
 * inventory and the shared clips. Contacts then choose the sounds and may remove the coin. The
 * credit itself is made by the collector, which reads the experience and currency values from
 * here.
 */
#include "pieces/coin_standard.hpp"

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "pieces/audio_manager.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

namespace cp {

namespace {
// A coin created lower than this is removed at once; one at exactly -3 stays.
constexpr float kLowestCreationHeight = -3.0f;
}

void CoinStandardScript::awake() {
    thisCoin = &gameObject();
    thisCoin->setLayer(kIgnoreRaycastLayer);
    if (auto* c = thisCoin->getComponent<Collider>())
        c->setTrigger(false);
    else
        thisCoin->addComponent<Collider>(ColliderShape::Cylinder, Vec3{1, 0.15f, 1});
    // Parented to the coin so that the effect moves with it.
    if (dropEffect) {
        GameObject& effect = scene().instantiate(*dropEffect, thisCoin->position(), Quat::identity());
        effect.setParent(thisCoin);
    }
    // Kinematic until start, so that physics does not move the coin before its set-up is finished.
    if (auto* body = thisCoin->getComponent<Rigidbody>()) body->setKinematic(true);
    if (thisCoin->position().y < kLowestCreationHeight) scene().destroy(*thisCoin);
}

void CoinStandardScript::start() {
    manager = contract::onHub<GameManagerScript>(scene());
    inventory = contract::onHub<Inventory>(scene());
    if (auto* body = thisCoin->getComponent<Rigidbody>()) body->setKinematic(false);
    if (auto* holder = scene().findWithTag(contract::kAudioManager)) {
        audioManager = holder->getComponent<AudioManager>();
        _audio = holder->getComponent<AudioSource>();
    }
    if (audioManager) {
        dropSound = audioManager->dropSound;
        collectSound = audioManager->collectSound;
        prizeCoin = audioManager->prizeCoinCollectSound;
        looseSound = audioManager->coinLooseSound;
        bitcoinDropSound = audioManager->BitcoinDrop;
    }
    if (_audio) _audio->playOnAwake = false;
}

void CoinStandardScript::onContact(GameObject& other) {
    // Only the sounds follow the sound switch; a coin at the collector goes whatever it says.
    const bool sound = manager && manager->EnableSound;
    auto playOnce = [this, sound](const ClipRef& clip) {
        if (sound && _audio) _audio->playOneShot(clip);
    };
    // The flag is cleared at the end of the first contact, whatever was touched, so later bounces
    // are silent.
    if (dropSoundMustPlay && dropSound) {
        if (thisCoin->compareTag("BitCoin")) {
            playOnce(bitcoinDropSound);
            if (sound && inventory && inventory->enableVibrate == 1) services().app().vibrate();
        } else {
            playOnce(dropSound);
        }
    }
    if (other.compareTag(contract::kCoinCollector)) {
        const std::string& tag = thisCoin->tag();
        // These four only play their sound here; CoinCollectorScript removes them when it handles
        // their tags.
        if (tag == "CoinBigToken" || tag == "CoinWall" || tag == "CoinShower" || tag == "CoinPrize") {
            playOnce(prizeCoin);
        } else if (collectSound) {
            services().log().debug("Collected");
            playOnce(collectSound);
            scene().destroy(*thisCoin);
        }
    }
    if (sound && other.compareTag(contract::kDestroyer)) {
        if (_audio) _audio->clip = looseSound;
        if (looseSound)
            playOnce(looseSound);
        else
            scene().destroy(*thisCoin);
    }
    dropSoundMustPlay = false;
}

// The inventory's bonus is added to the coin's own value: 10 with a bonus of 5 gives 15, or 10
// without an inventory.
int CoinStandardScript::GetxpValue() const {
    return xPValue + (inventory ? inventory->XPperCoin : 0);
}

// Type 0 pays bitcoinValue unscaled; types 1 to 5 multiply it by their inventory rate, so 0.5 at a
// rate of 2 pays 1.0. Without an inventory those five pay 0, as does an unknown type, which is
// also logged.
float CoinStandardScript::GetBitcoinValue(int coin) const {
    float multiplier = 0;
    switch (coin) {
        case 0:
            return bitcoinValue;
        case 1:
            multiplier = inventory ? inventory->dogeValue : 0;
            break;
        case 2:
            multiplier = inventory ? inventory->blackCoinValue : 0;
            break;
        case 3:
            multiplier = inventory ? inventory->liteCoinValue : 0;
            break;
        case 4:
            multiplier = inventory ? inventory->dashValue : 0;
            break;
        case 5:
            multiplier = inventory ? inventory->ethereumValue : 0;
            break;
        default:
            services().log().info("Please set coin  type");
            return 0;
    }
    return bitcoinValue * multiplier;
}

Routine CoinStandardScript::DestroyAfterXXseconds(float waitTime) {
    co_await wait(waitTime);
    scene().destroy(gameObject());
    co_await nextFrame();
}

}  // namespace cp
