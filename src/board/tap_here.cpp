#include "board/tap_here.hpp"

#include "core/game_manager.hpp"
#include "pieces/piece_tables.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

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
    physics.ignoreLayerCollision(kTapZoneLayer, 0);
    physics.ignoreLayerCollision(kTapZoneLayer, kIgnoreRaycastLayer);
    if (auto* c = thisTapHere->getComponent<Collider>())
        c->setTrigger(false);
    else
        thisTapHere->addComponent<Collider>(ColliderShape::Box, Vec3{1, 1, 1});
    if (auto* hub = scene().findWithTag("GameController")) {
        coinManagerScript = hub->getComponent<CoinsManagerScript>();
        gameManagerScript = hub->getComponent<GameManagerScript>();
    }
    _audio = thisTapHere->getComponent<AudioSource>();
    if (_audio) _audio->playOnAwake = false;
    if (gameManagerScript) {
        tapEmptySound = gameManagerScript->tapEmptySound;
        tapActionRegenTime = gameManagerScript->tapActionRegenTime;
        tapActionLimit = gameManagerScript->tapActionLimit;
    }
    tapActionLeft = tapActionLimit;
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
            if (gameManagerScript->playerActualCoins >= 1 && canTap) {
                TemplateRef tpl = coinManagerScript ? coinManagerScript->GetOneCoin() : nullptr;
                // A table that yields no coin (already logged) takes nothing for nothing.
                if (tpl) {
                    scene().instantiate(*tpl, hit->point + Vec3{0, spawnHight, 0}, tpl->rotation);
                    ++coinsDropped_;
                    gameManagerScript->SetPlayerActualCoins(-1);
                    --tapActionLeft;
                }
            } else if (gameManagerScript->playerActualCoins <= 0) {
                ToggleMoreDrops();
            }
        }
    }
    if (canTap && tapActionLeft == 0) canTap = false;
    if (tapActionLeft < tapActionLimit && !routineRegenIsStart) {
        routineRegenIsStart = true;
        startRoutine(RegenTapAction());
    }
}

Routine TapHereScript::RegenTapAction() {
    co_await wait(tapActionRegenTime);
    routineRegenIsStart = false;
    canTap = true;
    ++tapActionLeft;
}

void TapHereScript::ToggleMoreDrops() {
    services().log->info("Toggle");
    if (MoreDrops) MoreDrops->setActive(!MoreDrops->activeSelf());
}

void TapHereScript::ToggleMoreDropsTapJoy() {
    services().log->info("Toggle");
    if (MoreDropsTapJoy) MoreDropsTapJoy->setActive(!MoreDropsTapJoy->activeSelf());
}

void TapActions::update() {
    if (!tapScript) return;
    auto* tap = tapScript->getComponent<TapHereScript>();
    if (!tap) return;
    tapActionsAvailable = tap->tapActionLeft;
    if (auto* image = getComponent<Image>()) image->enabled = tap->tapActionLeft >= tapActionsEnable;
}

}  // namespace cp
