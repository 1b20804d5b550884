/*
 * Raises the walls for a while and brings them back: MoveWalls stores the hold time and speed and
 * starts one routine that makes the colliders solid, moves up, waits, moves down and turns the
 * colliders back into triggers. The rest point, top point and rotation are captured once in awake,
 * so a raise begun halfway still ends at the true rest point.
 */
#include "board/walls.hpp"

#include "board/pusher.hpp"
#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "platform/physics.hpp"

namespace cp {

void WallsScript::awake() {
    gameManagerScript = contract::onHub<GameManagerScript>(scene());
    if (gameManagerScript) wallHightMove = gameManagerScript->tuning.wallMoveHeight;
    wallGo = &gameObject();
    wallGOCollider = wallGo->getComponentsInChildren<Collider>();
    setSolid(false);
    inventory = contract::onHub<Inventory>(scene());
    _audio = wallGo->getComponent<AudioSource>();
    if (_audio) _audio->playOnAwake = false;
    Vec3 p = wallGo->position();
    maxWallMove = {p.x, p.y + wallHightMove, p.z};
    startWallPos = p;
    startWallRot = wallGo->rotation();
}

void WallsScript::setSolid(bool solid) {
    solid_ = solid;
    for (Collider* c : wallGOCollider) c->setTrigger(!solid);
}

void WallsScript::MoveWalls(float durat, float speed) {
    duration = durat;
    wallSpeed = speed;
    // The older raise must stop first, or two routines would move the walls at once. Its closing
    // setSolid(false) is then never reached, and the new routine sets the walls solid itself.
    stopAllRoutines();
    startRoutine(MoveWallRoutine());
}

Routine WallsScript::MoveWallRoutine() {
    setSolid(true);
    if (gameManagerScript) wallSound = gameManagerScript->wallUpSound;
    playWallSound();
    // Speed 2 gives 1.5 seconds for the way up, however little distance is left when a raise
    // starts partway.
    co_await MoveObject(wallGo, wallGo->position(), maxWallMove, 3.0f / wallSpeed);
    co_await wait(duration);
    if (gameManagerScript) wallSound = gameManagerScript->wallDownSound;
    playWallSound();
    co_await MoveObject(wallGo, wallGo->position(), startWallPos, 3.0f / wallSpeed);
    setSolid(false);
}

void WallsScript::playWallSound() {
    if (!_audio) return;
    // At the stored volume, as every other sound of the board.
    if (inventory) _audio->volume = inventory->volume;
    _audio->clip = wallSound;
    _audio->play();
}

Routine WallsScript::MoveObject(GameObject* moved, Vec3 from, Vec3 to, float time) {
    return moveLinear(moved, from, to, time, startWallRot);
}

}  // namespace cp
