/*
 * Builds a walled board with a moving pusher, fills it with coins and records the ones that get
 * out. The constructor lays the coins and runs the pile until it settles; pour can then add layers
 * from above, both advancing the engine through step. Losses are noticed only when checkLost is
 * called, and its marks stay set, so the two counts cover every call so far.
 */
#include "testing/closed_board.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace cp {

void Shuttle::fixedUpdate() {
    if (!running) return;
    t += time().deltaTime;
    float span = to - from;
    float phase = std::fmod(t * speed, 2 * span);
    // Folds a steadily growing phase into a back-and-forth path. From -2.5 to -1 the span is 1.5,
    // so a phase of 1 gives z -1.5 on the way out and a phase of 2 gives -1.5 again on the way
    // back.
    float z = from + (phase < span ? phase : 2 * span - phase);
    Vec3 p = gameObject().position();
    gameObject().setPosition({p.x, p.y, z});
}

ClosedBoard::ClosedBoard(int coinCount, const PhysicsSettings& settings, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
    // Seed 0 adds no offset at all, which keeps the plain layout exactly repeatable.
    auto wobble = [&](float scale) { return seed > 0 ? jitter(random) * scale : 0.0f; };
    engine.time().fixedDeltaTime = kStep;
    engine.openScene(0);
    Scene& s = scene();
    s.physics().setSettings(settings);
    PhysicsMaterial board{0.05f, 0, 0, CombineMode::Minimum, CombineMode::Minimum};
    auto wall = [&](const char* name, Vec3 at, Vec3 size) {
        GameObject& o = s.createObject(name);
        o.setPosition(at);
        o.addComponent<Collider>(ColliderShape::Box, size).setMaterial(board);
    };
    wall("ground", {0, -0.25f, 0}, {12, 0.5f, 8});
    wall("left", {-6.25f, 2, 0}, {0.5f, 5, 8});
    wall("right", {6.25f, 2, 0}, {0.5f, 5, 8});
    wall("back", {0, 2, -4.25f}, {12, 5, 0.5f});
    wall("front", {0, 2, 4.25f}, {12, 5, 0.5f});
    // The shelf over the pusher's stroke keeps coins from dropping behind it.
    wall("shelf", {0, 0.75f, -3.0f}, {12, 0.2f, 2.0f});

    GameObject& pusher = s.createObject("pusher");
    // The pusher's top is at 0.6 and the shelf's underside at 0.65, so it slides beneath with 0.05
    // to spare. Its z equals the Shuttle's from, so the stroke starts without a jump.
    pusher.setPosition({0, 0.3f, -2.5f});
    pusher.setLayer(2);
    pusher.addComponent<Rigidbody>(10.0f, true);
    pusher.addComponent<Collider>(ColliderShape::Box, Vec3{11.8f, 0.6f, 3.0f}).setMaterial(board);
    shuttle = &pusher.addComponent<Shuttle>();

    // Layers of coins in front of the pusher's stroke, staggered so that they settle into a pile.
    int perRow = 11, rows = 5;
    // Each layer holds 55 cells, and odd layers are shifted. Coin 60 falls in layer 1, cell 5,
    // which puts it at x 0.15, y 0.245, z -0.4 before any wobble.
    for (int i = 0; i < coinCount; ++i) {
        int layer = i / (perRow * rows);
        int cell = i % (perRow * rows);
        float stagger = (layer % 2) * 0.5f;
        float x = -5.0f + static_cast<float>(cell % perRow) * 1.0f + stagger * 0.5f - 0.1f + wobble(0.002f);
        float z = -0.6f + static_cast<float>(cell / perRow) * 1.0f + stagger * 0.4f + wobble(0.002f);
        float y = kCoinThickness * 0.5f + static_cast<float>(layer) * (kCoinThickness + 0.02f);
        addCoin({x, y, z}, Quat::fromEuler({static_cast<float>((i * 7) % 5) + wobble(1.0f),
                                            static_cast<float>(i * 37 % 360) + wobble(5.0f), 0}));
    }
    s.finishBuilding();
    // Let the pile settle before measuring.
    for (int i = 0; i < 250; ++i) step();
}

void ClosedBoard::addCoin(Vec3 at, Quat turn) {
    GameObject& c = scene().createObject("coin");
    c.setPosition(at);
    c.setRotation(turn);
    c.setLayer(2);
    c.addComponent<Rigidbody>(1.0f);
    addCoinCollider(c, kCoinDiameter, kCoinThickness);
    // The three lists grow together: index i means the same coin in each, and checkLost relies on
    // it.
    coins.push_back(&c);
    fell.push_back(0);
    escaped.push_back(0);
}

void ClosedBoard::pour(int coinCount, unsigned seed, int stepsBetweenLayers) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
    // Rows 0.9 apart, every other one shifted half a coin, keep the coins of a layer apart and
    // clear of the walls.
    constexpr int kPerRow = 11, kRows = 5;
    // The inner loop also watches the total, so the last layer may be partial: 60 coins come as 55
    // and then 5.
    for (int made = 0; made < coinCount;) {
        for (int k = 0; k < kPerRow * kRows && made < coinCount; ++k, ++made) {
            int row = k / kPerRow;
            float x = -5.25f + static_cast<float>(k % kPerRow) + static_cast<float>(row % 2) * 0.5f +
                      jitter(random) * 0.02f;
            float z = -0.4f + static_cast<float>(row) * 0.9f + jitter(random) * 0.02f;
            addCoin({x, 3.6f, z}, Quat::fromEuler({jitter(random) * 10, jitter(random) * 180, 0}));
        }
        for (int i = 0; i < stepsBetweenLayers; ++i) step();
    }
    // The last layer lands.
    for (int i = 0; i < 100; ++i) step();
}

void ClosedBoard::checkLost() {
    for (std::size_t i = 0; i < coins.size(); ++i) {
        Vec3 p = coins[i]->position();
        // The coin's reach along x and z from its centre, by its axis.
        Vec3 axis = coins[i]->rotation() * Vec3{0, 1, 0};
        // A coin lying flat has an axis component of 0 and reaches 0.5; one whose axis points
        // straight at the wall reaches only 0.075. The max keeps rounding in the rotation from
        // giving sqrt a negative number.
        auto reach = [](float a) {
            return kCoinDiameter / 2 * std::sqrt(std::max(0.0f, 1 - a * a)) +
                   kCoinThickness / 2 * std::fabs(a);
        };
        // The inner wall faces stand at 6 and 4. Since wallDepth starts at 0, coins short of the
        // walls never change it.
        wallDepth =
            std::max({wallDepth, std::fabs(p.x) + reach(axis.x) - 6, std::fabs(p.z) + reach(axis.z) - 4});
        // Tested before the height, so a coin seen outside the walls and below the ground is
        // marked as escaped, not as fallen through.
        if (std::fabs(p.x) > 6 || std::fabs(p.z) > 4) {
            escaped[i] = 1;
        } else if (p.y < -0.5f) {
            fell[i] = 1;
        }
    }
}

int ClosedBoard::lostThroughFloor() const {
    return static_cast<int>(std::count(fell.begin(), fell.end(), 1));
}

int ClosedBoard::lostOverWall() const {
    return static_cast<int>(std::count(escaped.begin(), escaped.end(), 1));
}

}  // namespace cp
