/*
 * Turns presses into dropped coins: update casts a ray from the pointer, and a hit on the zone
 * pays from the wallet and spawns a coin. The same update then closes the zone when the tap
 * actions run out, starts the regain routine and sets the glow from the resulting state. Wallet,
 * coin table and limits come from the hub, looked up in awake; without its game manager a press
 * does nothing. TapActions only mirrors the count in its lights.
 */
#include "board/tap_here.hpp"

#include <cmath>

#include "core/game_manager.hpp"
#include "core/piece_tables.hpp"
#include "core/scene_contract.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "platform/renderable.hpp"

namespace cp {

namespace {
constexpr int kTapZoneLayer = 8;
constexpr float kRayLength = 100.0f;
}  // namespace

void TapHereScript::awake() {
    enabled = true;
    thisTapHere = &gameObject();
    thisTapHere->setLayer(kTapZoneLayer);
    PhysicsWorld& physics = scene().physics();
    // The zone's collider is solid, yet objects on layer 0 and on the ignore-raycast layer pass
    // through it because these two pairs are ignored.
    physics.ignoreLayerCollision(kTapZoneLayer, 0);
    physics.ignoreLayerCollision(kTapZoneLayer, kIgnoreRaycastLayer);
    if (auto* c = thisTapHere->getComponent<Collider>())
        c->setTrigger(false);
    else
        thisTapHere->addComponent<Collider>(ColliderShape::Box, Vec3{1, 1, 1});
    coinManagerScript = contract::onHub<CoinsManagerScript>(scene());
    gameManagerScript = contract::onHub<GameManagerScript>(scene());
    _audio = thisTapHere->getComponent<AudioSource>();
    if (_audio) _audio->playOnAwake = false;
    if (gameManagerScript) {
        tapEmptySound = gameManagerScript->tapEmptySound;
        tapActionRegenTime = gameManagerScript->tuning.tapActionRegenTime;
        tapActionLimit = gameManagerScript->tuning.tapActionLimit;
    }
    // Set after the tuning is read, so that the zone starts with the hub's limit rather than the
    // default of 4.
    tapActionLeft = tapActionLimit;
    // The zone is a light, not glass: it casts and takes no shadow.
    if (auto* look = thisTapHere->getComponent<MeshRenderer>()) {
        look->castsShadow = look->receivesShadow = false;
        look->additive = true;
        baseAlpha_ = look->color.a;
    }
}

void TapHereScript::glow() {
    auto* look = thisTapHere->getComponent<MeshRenderer>();
    if (!look) return;
    // Glowing and pulsing while a press would drop a coin, dim while none would.
    const bool free =
        canTap && tapActionLeft > 0 && gameManagerScript && gameManagerScript->playerActualCoins >= kDropCost;
    const auto t = static_cast<float>(time().unscaledTime);
    // The sine is mapped to 0..1, so a free zone's emissive runs from 0.55 to 0.90 and its alpha
    // from 1.4 to 2 times the base, with one pulse about every 1.57 seconds of unscaled time.
    const float pulse = 0.5f + 0.5f * std::sin(t * 4.0f);
    look->emissive = free ? 0.55f + 0.35f * pulse : 0.06f;
    look->color.a = free ? baseAlpha_ * (1.4f + 0.6f * pulse) : baseAlpha_ * 0.5f;
}

void TapHereScript::update() {
    // Disabled components get no update: that also holds back the regain of tap actions.
    const Input& input = scene().input();
    if (input.pointerPressed() && gameManagerScript) {
        Camera* camera = Camera::main(scene());
        std::optional<RaycastHit> hit;
        if (camera)
            hit = scene().physics().raycast(
                camera->screenPointToRay(input.pointerPosition(), scene().screen()), kRayLength);
        if (hit && hit->object == thisTapHere) {
            if (gameManagerScript->playerActualCoins >= kDropCost && canTap) {
                TemplateRef tpl = coinManagerScript ? coinManagerScript->GetOneCoin() : nullptr;
                // A table that yields no coin (already logged) takes nothing for nothing; the coin is
                // made only once it is paid for.
                if (tpl && gameManagerScript->SpendPlayerCoins(kDropCost)) {
                    scene().instantiate(*tpl, hit->point + Vec3{0, spawnHight, 0}, tpl->rotation);
                    ++coinsDropped_;
                    --tapActionLeft;
                }
            } else if (gameManagerScript->playerActualCoins < kDropCost) {
                // Reached only when the wallet is short; a press with enough coins while canTap is
                // false does nothing.
                ToggleMoreDrops();
            }
        }
    }
    if (canTap && tapActionLeft == 0) canTap = false;
    if (tapActionLeft < tapActionLimit && !routineRegenIsStart) {
        // One wait runs at a time: with 1 of 4 actions left and a regain time of 1, the three
        // missing ones take about three seconds, as each finished wait lets the next update start
        // another.
        routineRegenIsStart = true;
        startRoutine(RegenTapAction());
    }
    glow();
}

Routine TapHereScript::RegenTapAction() {
    co_await wait(tapActionRegenTime);
    routineRegenIsStart = false;
    canTap = true;
    ++tapActionLeft;
}

void TapHereScript::ToggleMoreDrops() {
    services().log().debug("Toggle");
    if (MoreDrops) MoreDrops->setActive(!MoreDrops->activeSelf());
}

void TapHereScript::ToggleMoreDropsTapJoy() {
    services().log().debug("Toggle");
    if (MoreDropsTapJoy) MoreDropsTapJoy->setActive(!MoreDropsTapJoy->activeSelf());
}

void TapActions::update() {
    if (!tapScript) return;
    auto* tap = tapScript->getComponent<TapHereScript>();
    if (!tap) return;
    tapActionsAvailable = tap->tapActionLeft;
    // With 2 actions left, the lights set to 1 and 2 are on and those set to 3 and 4 are off.
    if (auto* image = getComponent<Image>()) image->enabled = tap->tapActionLeft >= tapActionsEnable;
}

}  // namespace cp
