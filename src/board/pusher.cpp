/*
 * Drives the plate by coroutine: InitPusherData records both ends and the start rotation, then
 * SetPusherSpeed starts the endless stroke loop, which hands each stroke to moveLinear.
 * InitPusherData has to come first, since the strokes read the points it stores. The small scripts
 * at the end only place their own object or set its layer.
 */
#include "board/pusher.hpp"

#include <algorithm>

#include "core/scene_contract.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

namespace cp {

Routine moveLinear(GameObject* moved, Vec3 from, Vec3 to, float time, Quat rotation) {
    Scene& scene = moved->scene();
    ObjectId id = moved->id();
    float i = 0;
    // With a time of 1.5 and frames of 0.02 seconds, i grows by about 0.0133 a frame and reaches 1
    // after some 75 frames.
    float rate = 1.0f / time;
    while (i < 1) {
        i += scene.time().deltaTime * rate;
        // Looked up by id after each suspension, because the object may have been destroyed
        // meanwhile and a kept pointer would dangle.
        GameObject* o = scene.get(id);
        if (!o) co_return;
        // Clamped both ways: a negative speed from the scene must not send the plate off its line.
        o->setPosition(lerp(from, to, std::clamp(i, 0.0f, 1.0f)));
        o->setRotation(rotation);
        co_await nextFrame();
    }
}

void PusherScript::InitPusherData() {
    maxPusherMoveGO = scene().findByName(contract::kPusherMaxDist);
    pusherGo = &gameObject();
    pusherGo->setLayer(kIgnoreRaycastLayer);
    startPusherPos = pusherGo->position();
    startPusherRot = pusherGo->rotation();
    if (maxPusherMoveGO) {
        maxPusherMove = maxPusherMoveGO->position();
    } else {
        // Without its far point the plate would head for the world's origin; it stays put instead.
        services().log().warning("No object named PusherMaxDist: the pusher stays at its start");
        maxPusherMove = startPusherPos;
    }
}

void PusherScript::SetPusherSpeed(float newSpeed) {
    pusherSpeed = newSpeed;
    startRoutine(MovePusher());
}

GameObject* PusherScript::GetPusherGo() {
    pusherGo = &gameObject();
    return pusherGo;
}

Routine PusherScript::MovePusher() {
    for (;;) {
        pusherGo = &gameObject();
        // The speed is read anew for each stroke: 2 gives 3 / 2 = 1.5 seconds one way.
        co_await MoveObject(pusherGo, startPusherPos, maxPusherMove, 3.0f / pusherSpeed);
        co_await MoveObject(pusherGo, maxPusherMove, startPusherPos, 3.0f / pusherSpeed);
    }
}

Routine PusherScript::MoveObject(GameObject* moved, Vec3 from, Vec3 to, float time) {
    return moveLinear(moved, from, to, time, startPusherRot);
}

void FollowObject::update() {
    if (leader) gameObject().setPosition(leader->position() + offset);
}

void PusherMaxDistScript::awake() {
    gameObject().setLayer(kIgnoreRaycastLayer);
}
void EffectZoneScript::awake() {
    gameObject().setLayer(kIgnoreRaycastLayer);
}

}  // namespace cp
