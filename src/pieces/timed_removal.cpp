/*
 * Starts the countdown in the creation hook; once waitingTime has passed, the routine logs a debug
 * line and destroys the object it sits on.
 */
#include "pieces/timed_removal.hpp"

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "platform/engine.hpp"

namespace cp {

void DestroyMeInXXSeconds::awake() {
    startRoutine(StopEmitter());
}

void DestroyMeInXXSeconds::start() {
    manager = contract::onHub<GameManagerScript>(scene());
    inventory = contract::onHub<Inventory>(scene());
}

Routine DestroyMeInXXSeconds::StopEmitter() {
    co_await wait(waitingTime);
    services().log().debug("Destroy");
    scene().destroy(gameObject());
}

}  // namespace cp
