// Contacts of an object whose removal was asked for in an earlier physics step of the same frame.

#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

struct Catcher : Component {
    int touches = 0;
    void onContact(GameObject& other) override {
        ++touches;
        scene().destroy(other);
    }
};

TEST(RemovalAndContacts, AnObjectTakenOffInOneStepTouchesNothingInTheNextOnes) {
    CapturingLog log;
    Services services;
    services.log = &log;
    Catcher* catcher = nullptr;
    Engine engine(
        services,
        {{"bounce", [&catcher](Scene& s) {
              PhysicsMaterial lively;
              lively.bounciness = 1;
              lively.bounceCombine = CombineMode::Maximum;
              GameObject& floor = s.createObject("Floor");
              floor.setPosition({0, -0.5f, 0});
              floor.addComponent<Collider>(ColliderShape::Box, Vec3{10, 1, 10}).setMaterial(lively);
              catcher = &floor.addComponent<Catcher>();
              GameObject& ball = s.createObject("Ball");
              ball.setPosition({0, 0.13f, 0});
              ball.addComponent<Rigidbody>(1.0f);
              ball.addComponent<Collider>(ColliderShape::Sphere, Vec3{0.2f, 0.2f, 0.2f}).setMaterial(lively);
          }}});
    engine.openScene(0);
    // One long frame, as after a stall: many physics steps in which the ball bounces several times.
    engine.frame(1.0f / 3.0f);
    EXPECT_EQ(catcher->touches, 1);
    EXPECT_EQ(engine.scene()->findByName("Ball"), nullptr);
}

}  // namespace
}  // namespace cp
