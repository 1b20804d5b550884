#pragma once
// The closed board the physics is measured on: ground, side and back walls, a closed front, a shelf
// over the pusher's stroke, a kinematic pusher driven by position every step, and N coins laid in
// staggered layers in front of it, left to fall into a pile. Its geometry, materials, layout and
// pusher motion stay fixed, so that figures compare across versions; the physics benchmarks and the
// tests that hold the pile to its promises both build it here.

#include <vector>

#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "platform/scene.hpp"

namespace cp {

/// Slides its object back and forth along z by setting its position each physics step.
struct Shuttle : Component {
    float from = -2.5f, to = -1.0f, speed = 1.0f;
    float t = 0;
    bool running = true;
    void fixedUpdate() override;
};

struct ClosedBoard {
    static constexpr float kStep = 0.02f;
    static constexpr float kCoinDiameter = 1.0f;
    static constexpr float kCoinThickness = 0.15f;

    Engine engine{Services{}, {{"board", [](Scene&) {}}}};
    std::vector<GameObject*> coins;
    Shuttle* shuttle = nullptr;
    /// Coins that ever left through the floor or over a wall, once each (see checkLost).
    std::vector<char> fell, escaped;
    /// The deepest any coin was seen pressed into a wall, in metres.
    float wallDepth = 0;

    /// Builds the board with `coinCount` coins and runs it five seconds, the pusher stroking, so that
    /// the coins have fallen into a pile. A seed above 0 turns each coin a little and shifts it a millimetre
    /// or two: another pile of the same board, for judging a change over piles that share no history.
    explicit ClosedBoard(int coinCount, const PhysicsSettings& settings = {}, unsigned seed = 0);

    /// Drops more coins onto the board from above the pile, a layer of up to 55 every
    /// `stepsBetweenLayers` steps with the pusher stroking, and lets the last layer land: a pile
    /// built up layer on layer, with none of the layout's tall columns to topple onto the shelf.
    void pour(int coinCount, unsigned seed, int stepsBetweenLayers = 15);

    Scene& scene() { return *engine.scene(); }
    void step() { engine.frame(kStep); }
    /// Marks the coins now beyond the inner face of a wall (over it) or below the ground's
    /// underside inside the walls (through the floor), and the deepest one pressed into a wall.
    void checkLost();
    int lostThroughFloor() const;
    int lostOverWall() const;

  private:
    void addCoin(Vec3 at, Quat turn);
};

}  // namespace cp
