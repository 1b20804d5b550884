// Hooks that change the scene while the scene walks its lists: they must neither invalidate the walk nor
// leave work behind that outlives its component.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine.hpp"
#include "platform/scene.hpp"

namespace cp {
namespace {

struct HookTest : ::testing::Test {
    Engine engine{Services{}, {{"empty", [](Scene&) {}}}};

    void SetUp() override { engine.openScene(0); }
    Scene& scene() { return *engine.scene(); }
    void runFrames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(0.1f);
    }
};

struct Counter : Component {
    int enables = 0;
    int pauses = 0;
    void onEnable() override { ++enables; }
    void onApplicationPause(bool) override { ++pauses; }
};

// Fills its object on show and on pause, as a list panel does: new components and children.
struct Filler : Component {
    int made = 0;
    void grow() {
        for (int i = 0; i < 8; ++i) gameObject().addComponent<Counter>();
        for (int i = 0; i < 8; ++i) scene().createObject("row", &gameObject()).addComponent<Counter>();
        made += 16;
    }
    void onEnable() override { grow(); }
    void onApplicationPause(bool) override { grow(); }
};

TEST_F(HookTest, EnableAndPauseHooksMayAddComponentsAndChildren) {
    GameObject& panel = scene().createObject("panel");
    auto& filler = panel.addComponent<Filler>();
    ASSERT_EQ(filler.made, 16);
    panel.setActive(false);

    panel.setActive(true);
    EXPECT_EQ(filler.made, 32);
    // What was there is enabled again; what the hook made got its one enable when it was made.
    auto counts = [](const GameObject& o) {
        std::vector<int> out;
        for (const Counter* c : o.getComponents<Counter>()) out.push_back(c->enables);
        return out;
    };
    std::vector<int> expected(8, 2);
    expected.resize(16, 1);
    EXPECT_EQ(counts(panel), expected);
    std::vector<int> rows;
    for (ObjectId id : panel.children())
        if (const GameObject* row = scene().get(id)) rows.push_back(counts(*row).at(0));
    EXPECT_EQ(rows, expected);

    scene().applicationPause(true);
    EXPECT_EQ(filler.made, 48);
    EXPECT_EQ(panel.getComponents<Counter>().front()->pauses, 1);
    runFrames(1);
}

// Asks for a routine and a delayed call from its removal hook, which would run on a freed component.
struct Lingering : Component {
    int* ran = nullptr;
    Routine tick() {
        for (;;) {
            co_await wait(0.05f);
            ++*ran;
        }
    }
    void onDestroy() override {
        EXPECT_FALSE(startRoutine(tick()));
        invoke(0.05f, [r = ran] { ++*r; });
        invokeRepeating(0.05f, 0.05f, [r = ran] { ++*r; });
    }
};

TEST_F(HookTest, RemovalHooksCannotStartRoutinesOrDelayedCalls) {
    int ran = 0;
    auto& doomed = scene().createObject("doomed").addComponent<Lingering>();
    doomed.ran = &ran;
    scene().destroy(doomed.gameObject());
    runFrames(5);
    EXPECT_EQ(ran, 0);

    // The same at the end of the scene: nothing is left running (the leak check sees the frames).
    auto& last = scene().createObject("last").addComponent<Lingering>();
    last.ran = &ran;
    engine.openScene(0);
    runFrames(5);
    EXPECT_EQ(ran, 0);
}

// Builds on its own object while it is being removed, as a careless removal hook might.
struct Builder : Component {
    int* awoken = nullptr;
    ObjectId child;
    struct Counted : Component {
        int* awoken = nullptr;
        void start() override { ++*awoken; }
    };
    void onDestroy() override {
        gameObject().addComponent<Counted>().awoken = awoken;
        GameObject& row = scene().createObject("row", &gameObject());
        row.addComponent<Counted>().awoken = awoken;
        child = row.id();
    }
};

TEST_F(HookTest, WhatRemovalHooksAddGoesWithTheObject) {
    int awoken = 0;
    auto& builder = scene().createObject("builder").addComponent<Builder>();
    builder.awoken = &awoken;
    scene().destroy(builder.gameObject());
    runFrames(1);
    runFrames(3);
    EXPECT_EQ(awoken, 0);
    EXPECT_TRUE(scene().findAllWithTag("Untagged").empty());
}

TEST_F(HookTest, AnObjectCannotBecomeItsOwnAncestor) {
    GameObject& a = scene().createObject("a");
    GameObject& b = scene().createObject("b", &a);
    a.setParent(&b);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
    a.setParent(&a);
    EXPECT_EQ(a.parent(), nullptr);
}

}  // namespace
}  // namespace cp
