/*
 * Checks the scene's rules by running an engine frame by frame: hook order, when a removal takes
 * effect, how routines and delayed calls follow game time, how children follow their parents, and
 * the lookups by name, tag and type. Most tests use a fixture that opens a fresh empty scene and
 * advances in steps of 0.1 s, so a time in a test converts directly into a number of frames.
 * Recorder hooks report into one global list, which has to be emptied before a test compares
 * against it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/scene.hpp"

namespace cp {
namespace {

// Shared by all tests in the process. The fixture empties it in SetUp; a test without the fixture
// must do so itself, or it sees events of earlier tests.
std::vector<std::string> g_events;

struct Recorder : Component {
    std::string label;
    explicit Recorder(std::string l = "r") : label(std::move(l)) {}
    void awake() override { g_events.push_back(label + ".awake"); }
    void start() override { g_events.push_back(label + ".start"); }
};

// A lower order starts first: -10 comes ahead of the plain Recorder, and Late with 10 comes after
// it, whatever the order of creation.
struct Early : Recorder {
    static constexpr int kExecutionOrder = -10;
    using Recorder::Recorder;
};

struct Late : Recorder {
    static constexpr int kExecutionOrder = 10;
    using Recorder::Recorder;
};

struct Ticker : Component {
    int updates = 0;
    void update() override { ++updates; }
};

// A scene fixture: an engine with one empty scene and a fixed frame time.
struct SceneTest : ::testing::Test {
    Engine engine{Services{}, {{"empty", [](Scene&) {}}}};
    // Expected times below are multiples of this step; changing it shifts the frame counts in the
    // tests that wait.
    static constexpr float kFrame = 0.1f;

    void SetUp() override {
        g_events.clear();
        engine.openScene(0);
    }
    Scene& scene() { return *engine.scene(); }
    void runFrames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kFrame);
    }
};

TEST_F(SceneTest, CreationHooksRunInsideInstantiateAndBeforeAnyFirstFrame) {
    Template tpl;
    tpl.name = "piece";
    tpl.tag = "Piece";
    // Builds a tree of two objects, so the test also shows that instantiate wakes the whole tree,
    // root before child.
    tpl.build = [](GameObject& root) {
        root.addComponent<Recorder>("root");
        root.scene().createObject("child", &root).addComponent<Recorder>("child");
    };
    bool configuredBeforeAwake = false;
    // The callback sees an empty event list, which proves it runs before the first awake. That
    // lets a caller set fields which awake then reads.
    GameObject& o = scene().instantiate(tpl, {1, 2, 3}, Quat{},
                                        [&](GameObject&) { configuredBeforeAwake = g_events.empty(); });
    EXPECT_TRUE(configuredBeforeAwake);
    EXPECT_EQ(g_events, (std::vector<std::string>{"root.awake", "child.awake"}));
    EXPECT_EQ(o.tag(), "Piece");
    EXPECT_EQ(o.position(), (Vec3{1, 2, 3}));

    // The second copy is made before any frame has run, so both awakes of both copies precede the
    // first start. The starts then follow creation order across the copies.
    scene().instantiate(tpl, {}, Quat{});
    runFrames(1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"root.awake", "child.awake", "root.awake", "child.awake",
                                                  "root.start", "child.start", "root.start", "child.start"}));
}

TEST(SceneOrder, FirstFrameHooksFollowExecutionOrderThenCreationOrder) {
    Engine engine{Services{}, {{"ordered", [](Scene& s) {
                                    s.createObject("a").addComponent<Late>("late");
                                    s.createObject("b").addComponent<Recorder>("plain1");
                                    s.createObject("c").addComponent<Early>("early");
                                    s.createObject("d").addComponent<Recorder>("plain2");
                                }}}};
    // No fixture here, so events left by earlier tests are dropped by hand. It must happen before
    // openScene, which builds the scene and fires the awakes checked below.
    g_events.clear();
    engine.openScene(0);
    // Creation hooks of a built scene all run before the first frame, in creation order.
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"late.awake", "plain1.awake", "early.awake", "plain2.awake"}));
    g_events.clear();
    engine.frame(0.1f);
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"early.start", "plain1.start", "plain2.start", "late.start"}));
}

TEST_F(SceneTest, RemovalTakesEffectAtTheEndOfTheFrame) {
    struct Remover : Component {
        ObjectId victim;
        bool sawVictimAfterDestroy = false;
        // Looks its victim up by id, so once the victim is gone the lookup gives null and later
        // updates do nothing. The second lookup, straight after destroy, shows that the victim
        // still resolves within the same frame.
        void update() override {
            if (auto* v = scene().get(victim)) {
                scene().destroy(*v);
                sawVictimAfterDestroy = scene().get(victim) != nullptr;
            }
        }
    };
    GameObject& victim = scene().createObject("victim");
    auto& child = scene().createObject("child", &victim);
    ObjectId childId = child.id();
    auto& remover = scene().createObject("remover").addComponent<Remover>();
    scene().finishBuilding();
    remover.victim = victim.id();
    // The ids are taken before the frame runs, because the references to victim and child must not
    // be used once the removal has taken effect. Destroying the parent takes the child along.
    ObjectId victimId = victim.id();

    runFrames(1);
    EXPECT_TRUE(remover.sawVictimAfterDestroy);
    EXPECT_FALSE(scene().alive(victimId));
    EXPECT_FALSE(scene().alive(childId));
    // A new object may reuse the slot; the old handle still resolves to nothing.
    GameObject& fresh = scene().createObject("fresh");
    EXPECT_FALSE(scene().alive(victimId));
    EXPECT_TRUE(scene().alive(fresh.id()));
}

TEST_F(SceneTest, DelayedRemoval) {
    GameObject& o = scene().createObject("o");
    scene().finishBuilding();
    ObjectId id = o.id();
    scene().destroy(o, 0.5f);
    // Four frames bring the clock to 0.4 s, short of the delay. The fifth reaches 0.5 s, and the
    // object is gone by the end of that same frame.
    runFrames(4);
    EXPECT_TRUE(scene().alive(id));
    runFrames(1);
    EXPECT_FALSE(scene().alive(id));
}

TEST_F(SceneTest, OnlyComponentsThatOverrideUpdateAreTicked) {
    auto& ticker = scene().createObject("t").addComponent<Ticker>();
    scene().createObject("r").addComponent<Recorder>();
    scene().finishBuilding();
    runFrames(3);
    EXPECT_EQ(ticker.updates, 3);
    ticker.enabled = false;
    runFrames(1);
    EXPECT_EQ(ticker.updates, 3);
}

// --- routines, delayed and repeated calls -----------------------------------------------------

struct Timed : Component {
    // Filled by several routines, told apart by offset: child adds 100 to the time and parent adds
    // 200, while frames stores a frame count.
    std::vector<double> marks;
    int repeats = 0;
    Routine waitTwice(float s) {
        co_await wait(s);
        marks.push_back(time().time);
        co_await wait(s);
        marks.push_back(time().time);
    }
    Routine frames(int n) {
        for (int i = 0; i < n; ++i) co_await nextFrame();
        marks.push_back(static_cast<double>(time().frameCount));
    }
    Routine child(float s) {
        co_await wait(s);
        marks.push_back(100 + time().time);
    }
    Routine parent() {
        // Suspends the parent until the child routine has finished, so the child's mark comes
        // before the parent's.
        co_await child(0.3f);
        marks.push_back(200 + time().time);
    }
};

struct RoutineTest : SceneTest {
    Timed* timed = nullptr;
    // The base SetUp has to run first, since it opens the scene in which the component is created.
    // The scene owns the component; timed only points at it.
    void SetUp() override {
        SceneTest::SetUp();
        timed = &scene().createObject("timed").addComponent<Timed>();
        scene().finishBuilding();
    }
};

TEST_F(RoutineTest, WaitsFollowGameTimeAndStandStillWhenFrozen) {
    // Five frames end the first wait at 0.5 s. The 50 frozen frames add no game time, so the
    // second wait still needs its full 0.5 s afterwards and ends at 1.0.
    timed->startRoutine(timed->waitTwice(0.5f));
    runFrames(5);
    ASSERT_EQ(timed->marks.size(), 1u);
    EXPECT_NEAR(timed->marks[0], 0.5, 1e-6);
    engine.time().timeScale = 0;
    runFrames(50);
    EXPECT_EQ(timed->marks.size(), 1u);
    engine.time().timeScale = 1;
    runFrames(5);
    ASSERT_EQ(timed->marks.size(), 2u);
    EXPECT_NEAR(timed->marks[1], 1.0, 1e-6);
}

TEST_F(RoutineTest, NextFrameAndNestedRoutines) {
    auto startFrame = engine.time().frameCount;
    timed->startRoutine(timed->frames(3));
    timed->startRoutine(timed->parent());
    // Three frames satisfy both the count of three and the 0.3 s wait, so all the marks land in
    // the last frame. The routine started first writes first: the frame number, then 100.3 from
    // the child and 200.3 from the parent.
    runFrames(3);
    ASSERT_GE(timed->marks.size(), 2u);
    EXPECT_EQ(timed->marks[0], static_cast<double>(startFrame + 3));
    EXPECT_NEAR(timed->marks[1], 100.3, 1e-6);
    EXPECT_NEAR(timed->marks[2], 200.3, 1e-6);  // the parent goes on in the same frame
}

TEST_F(RoutineTest, StoppedAndRemovedRoutinesNeverResume) {
    RoutineId id = timed->startRoutine(timed->waitTwice(0.2f));
    timed->stopRoutine(id);
    timed->startRoutine(timed->parent());
    timed->stopAllRoutines();
    // One second is well past the waits above, which would end at 0.2, 0.3 and 0.4 s, so a routine
    // that survived its stop would have left a mark.
    runFrames(10);
    EXPECT_TRUE(timed->marks.empty());

    // A removed component's routines and delayed calls never run again, even when they were due.
    int ran = 0;
    struct Outlived : Component {
        int* ran = nullptr;
        Routine tick() {
            for (;;) {
                co_await wait(0.05f);
                ++*ran;
            }
        }
    };
    auto& doomed = scene().createObject("doomed").addComponent<Outlived>();
    doomed.ran = &ran;
    doomed.startRoutine(doomed.tick());
    // Adds 100 where the routine adds 1, so a wrong total tells which of the two kept running.
    doomed.invokeRepeating(0.1f, 0.1f, [&ran] { ran += 100; });
    runFrames(1);
    scene().destroy(doomed.gameObject());
    runFrames(1);  // still runs in the frame of the removal
    // Read after the frame that carries out the removal, so any later growth would come from a
    // component already gone.
    const int atRemoval = ran;
    runFrames(10);
    // Without this check the equality below would also hold if nothing had ever run.
    EXPECT_GT(atRemoval, 0);
    EXPECT_EQ(ran, atRemoval);
}

TEST_F(RoutineTest, DelayedAndRepeatedCalls) {
    std::vector<double> once, repeated;
    timed->invoke(0.3f, [&] { once.push_back(engine.time().time); });
    timed->invokeRepeating(1.0f, 1.0f, [&] { repeated.push_back(engine.time().time); });
    // 35 frames make 3.5 s: the single call fires at 0.3, and the repeated one at 1, 2 and 3.
    runFrames(35);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_NEAR(once[0], 0.3, 1e-6);
    ASSERT_EQ(repeated.size(), 3u);
    EXPECT_NEAR(repeated[2], 3.0, 1e-6);
    engine.time().timeScale = 0;
    runFrames(30);
    EXPECT_EQ(repeated.size(), 3u);
    timed->cancelInvokes();
    engine.time().timeScale = 1;
    // Two more seconds take the clock from 3.5 to 5.5, past the calls that would have come at 4
    // and 5 without the cancel.
    runFrames(20);
    EXPECT_EQ(repeated.size(), 3u);
}

// --- hierarchy, activity and transforms -------------------------------------------------------

TEST_F(SceneTest, HiddenObjectsStartWhenShownAndGetEnable) {
    struct Shown : Component {
        int enables = 0, starts = 0;
        void start() override { ++starts; }
        void onEnable() override { ++enables; }
    };
    GameObject& panel = scene().createObject("panel");
    // Hidden before the child exists, so the text is inactive from the moment it is created and
    // gets neither hook in the two frames below.
    panel.setActive(false);
    auto& shown = scene().createObject("text", &panel).addComponent<Shown>();
    scene().finishBuilding();
    runFrames(2);
    EXPECT_EQ(shown.starts, 0);
    EXPECT_EQ(shown.enables, 0);
    panel.setActive(true);
    // Enable fires inside setActive itself, while start waits for the next frame. Hiding and
    // showing again brings another enable.
    EXPECT_EQ(shown.enables, 1);
    runFrames(1);
    EXPECT_EQ(shown.starts, 1);
    panel.setActive(false);
    panel.setActive(true);
    EXPECT_EQ(shown.enables, 2);
}

TEST_F(SceneTest, ChildTransformsFollowTheirParent) {
    GameObject& parent = scene().createObject("parent");
    GameObject& child = scene().createObject("child", &parent);
    child.setLocalPosition({1, 0, 0});
    parent.setPosition({0, 5, 0});
    parent.setRotation(Quat::axisAngle({0, 1, 0}, 90));
    parent.setLocalScale({2, 2, 2});
    // The child's offset (1, 0, 0) is scaled by 2 to (2, 0, 0), turned 90 degrees about y to (0,
    // 0, -2), then moved by the parent's (0, 5, 0), giving (0, 5, -2).
    Vec3 p = child.position();
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, 5, 1e-5);
    EXPECT_NEAR(p.z, -2, 1e-5);
    auto v = child.transformVersion();
    parent.setPosition({0, 6, 0});
    // Moving the parent alone must raise the child's version too; code that caches a world
    // position by version would otherwise keep a stale one.
    EXPECT_GT(child.transformVersion(), v);
    // A world position set on a child has to be converted through the parent's offset, rotation
    // and scale to read back unchanged.
    child.setPosition({3, 3, 3});
    EXPECT_NEAR(distance(child.position(), {3, 3, 3}), 0, 1e-5);
}

TEST(EulerAngles, SurviveARoundTrip) {
    // An x of 89 or 271 lies one degree from straight up or down, where y and z nearly turn about
    // the same axis and the angles lose precision.
    const Vec3 cases[] = {{0, 0, 0},   {10, 20, 30},   {359, 1, 180},  {89, 45, 0},  {271, 300, 12},
                          {45, 0, 90}, {0, 359.5f, 0}, {30, 200, 350}, {80, 10, 270}};
    for (Vec3 e : cases) {
        Quat q = Quat::fromEuler(e);
        Vec3 back = q.toEuler();
        // Compares rotations rather than angles, since different angle triples can describe the
        // same rotation.
        EXPECT_LT(angleBetween(Quat::fromEuler(back), q), 0.01f) << e.x << "," << e.y << "," << e.z;
        for (float a : {back.x, back.y, back.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
    }
    // The convention: z first, then x, then y, about the world axes.
    Quat composed =
        Quat::axisAngle({0, 1, 0}, 30) * Quat::axisAngle({1, 0, 0}, 20) * Quat::axisAngle({0, 0, 1}, 10);
    Vec3 e = composed.toEuler();
    EXPECT_NEAR(e.x, 20, 1e-3);
    EXPECT_NEAR(e.y, 30, 1e-3);
    EXPECT_NEAR(e.z, 10, 1e-3);
}

TEST_F(SceneTest, FindsByNameTagAndComponent) {
    GameObject& a = scene().createObject("Hub");
    a.setTag("Hub");
    scene().createObject("coin1").setTag("CoinStandard");
    scene().createObject("coin2").setTag("CoinStandard");
    a.addComponent<Ticker>();
    scene().finishBuilding();
    EXPECT_EQ(scene().findByName("Hub"), &a);
    EXPECT_EQ(scene().findWithTag("Hub"), &a);
    EXPECT_EQ(scene().findAllWithTag("CoinStandard").size(), 2u);
    // Tags match by exact case, so the lower-case spelling finds nothing.
    EXPECT_EQ(scene().findAllWithTag("coinstandard").size(), 0u);
    EXPECT_NE(scene().findComponent<Ticker>(), nullptr);
}

TEST_F(SceneTest, TypedListsFollowComponentsAsTheyComeAndGo) {
    GameObject& a = scene().createObject("a");
    a.addComponent<Early>("a");
    scene().finishBuilding();
    // Asked for after the first component: what is there is gathered, derived types included.
    auto names = [this] {
        std::vector<std::string> out;
        // Early and Late derive from Recorder, so asking for the base type lists them as well, in
        // the order they were added.
        for (Recorder* r : scene().each<Recorder>()) out.push_back(r->label);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    GameObject& b = scene().createObject("b");
    b.addComponent<Late>("b");
    b.addComponent<Ticker>();
    scene().createObject("c").addComponent<Recorder>("c");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(scene().each<Ticker>().size(), 1u);
    EXPECT_EQ(scene().each<Late>().size(), 1u);

    // A removed object's components stay until the frame's end, then leave every list.
    const auto version = scene().structureVersion();
    scene().destroy(b);
    EXPECT_EQ(names().size(), 3u);
    runFrames(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(scene().each<Ticker>().empty());
    // The version changes when components leave, so a holder of an older number can tell that its
    // lists are out of date.
    EXPECT_NE(scene().structureVersion(), version);

    // A component added to an object on its way out never joins a list.
    scene().destroy(a);
    a.addComponent<Recorder>("late");
    runFrames(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"c"}));
}

}  // namespace
}  // namespace cp
