// What the engine gives a component for a service its caller left out, and the one failure shape.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/result.hpp"
#include "platform/scene.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

// Services the caller leaves null are filled in by the engine. The engine is built directly in the
// caller's variable, so returning it by value neither copies nor moves it.
Engine emptyEngine(Services services = {}) {
    return Engine{services, {{"empty", [](Scene&) {}}}};
}

TEST(Services, EveryServiceLeftOutIsFilledWithOneThatWorksQuietly) {
    Engine engine = emptyEngine();
    Services& s = engine.services();
    s.log().warning("dropped");
    EXPECT_TRUE(s.prefs().setInt("level", 2));
    EXPECT_EQ(s.prefs().getInt("level"), 2);
    EXPECT_EQ(s.clock().nowUtcTicks(), s.clock().nowUtcTicks()) << "a stopped clock";
    EXPECT_EQ(s.clock().localOffsetTicks(0), 0);
    const int draw = s.random().range(0, 10);
    EXPECT_GE(draw, 0);
    EXPECT_LT(draw, 10);
    EXPECT_FALSE(s.files().exists("save.dat"));
    const std::uint8_t byte = 1;
    EXPECT_FALSE(s.files().writeAtomic("save.dat", {&byte, 1}, false)) << "a write is refused, not lost";
    EXPECT_FALSE(s.files().read("save.dat"));
    s.app().quit();
    EXPECT_TRUE(s.app().quitRequested());
    s.rating().requestShow();
    EXPECT_FALSE(s.rating().visible());
    EXPECT_EQ(s.gameService, nullptr) << "the online service may be absent, and the game says so";
    EXPECT_EQ(s.ads, nullptr);
}

TEST(Services, WhatTheCallerGivesIsUsedAndEachEngineKeepsItsOwnFillIns) {
    CapturingLog log;
    // The engine is handed a pointer to the log, so the log is declared first and outlives it.
    Engine first = emptyEngine(Services{.log = &log});
    first.services().log().warning("kept");
    EXPECT_TRUE(log.contains("kept"));
    // The engine has a single scene, number 0. An unknown number makes openScene return false and
    // log a warning instead of stopping the program.
    EXPECT_FALSE(first.openScene(7));
    EXPECT_TRUE(log.contains("No scene with number 7"));

    ASSERT_TRUE(first.services().prefs().setInt("firstPlay", 1));
    Engine second = emptyEngine();
    EXPECT_FALSE(second.services().prefs().hasKey("firstPlay")) << "no store shared between engines";
}

TEST(Result, AFailureCarriesItsReasonAndAValueOnlyASuccess) {
    Status fine = Status::ok();
    EXPECT_TRUE(fine);
    EXPECT_EQ(fine.message(), "");
    Status bad = Status::failure("disk full", "free some space");
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.message(), "disk full");
    EXPECT_EQ(bad.advice(), "free some space");
    EXPECT_EQ(bad.messageWithAdvice(), "disk full (free some space)");
    // Without advice the message stands alone, with no empty brackets after it.
    EXPECT_EQ(Status::failure("disk full").messageWithAdvice(), "disk full");

    Result<std::string> value = std::string("board");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "board");
    EXPECT_EQ(value->size(), 5u);
    Result<std::string> failed = Result<std::string>::failure("unreadable");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.message(), "unreadable");
    // A failed Status converts into a Result of a value type and keeps its reason, so a function
    // can pass on a failure from a step that yields no value.
    Result<int> fromStatus = Status::failure("no data");
    EXPECT_EQ(fromStatus.status().message(), "no data");
}

#if defined(COINPUSHER_ASSERTIONS)
TEST(AssertDeathTest, AProgrammerErrorStopsTheSanitizerBuildWithItsMessage) {
    Result<int> failed = Result<int>::failure("nothing");
    // EXPECT_DEATH runs the statement in a child process, so the test itself carries on. The text
    // is a regular expression, which is why the brackets of value() are escaped.
    EXPECT_DEATH(static_cast<void>(failed.value()), "value\\(\\) of a failed Result");
    Engine one = emptyEngine(), other = emptyEngine();
    // Each engine opens its own scene, so child and stranger belong to different ones and the
    // setParent below breaks the rule that a parent must share its child's scene.
    one.openScene(0);
    other.openScene(0);
    GameObject& child = one.scene()->createObject("child");
    GameObject& stranger = other.scene()->createObject("stranger");
    EXPECT_DEATH(child.setParent(&stranger), "a parent from another scene");
}
#endif

}  // namespace
}  // namespace cp
