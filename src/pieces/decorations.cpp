/*
 * Moves decorative objects a little each frame, with every rate scaled by the frame's deltaTime so
 * the speed does not depend on the frame rate.
 */
#include "pieces/decorations.hpp"

#include <cmath>

#include "platform/engine.hpp"

namespace cp {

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
    // The cosine term runs from 0 to 1, so with bobHeight 0.3 the object stays between bottom and
    // bottom + 0.3.
    o.setLocalPosition({p.x, bottom + bobHeight * (std::cos((t + bobOffset) * bobSpeed) + 1) * 0.5f, p.z});
}

void Turn_Move::update() {
    float dt = time().deltaTime;
    Space space = World ? Space::World : Space::Self;
    gameObject().rotateEuler({TurnX * dt, TurnY * dt, TurnZ * dt}, space);
    gameObject().translate({MoveX * dt, MoveY * dt, MoveZ * dt}, space);
}

}  // namespace cp
