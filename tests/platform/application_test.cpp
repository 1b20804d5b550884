/*
 * Exercises the web address check, the local application and the rating prompt against in-memory
 * doubles, then checks the recording doubles themselves. The prompt tests share a fixture that
 * keeps the prompt's state in a preference store, so a second prompt built on the same store plays
 * the part of a restarted game. Time moves when a test advances the clock, and the prompt's
 * progress is read back through its preference keys.
 */
#include <gtest/gtest.h>

#include "platform/application.hpp"
#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/prefs_sqlite.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

TEST(ApplicationTest, OnlyWebAddressesCountAsWebAddresses) {
    struct Case {
        const char* url;
        bool web;
    };
    const Case cases[] = {
        {"https://example.com/coinpusher", true},
        {"HTTP://example.com", true},
        {"http://example.com/a?b=c#d", true},
        {"https://", false},
        {"https:///path", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n", false},
        {"https://example.com/;rm -rf ~", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isWebAddress(c.url), c.web) << c.url;
}

TEST(ApplicationTest, OpenUrlPassesWebAddressesToTheOpenerAndRefusesOthers) {
    CapturingLog log;
    LocalApplication app(log);
    std::vector<std::string> opened;
    app.openUrl("https://example.com");
    EXPECT_TRUE(log.contains("https://example.com"));  // logged even without an opener

    // The opener's return value tells whether opening worked; here an address containing "fail"
    // plays the broken one.
    app.setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return url.find("fail") == std::string::npos;
    });
    app.openUrl("https://example.com/site");
    app.openUrl("file:///etc/passwd");
    app.openUrl("https://example.com/fail");
    // The file address never reaches the opener, while the failing one does; each leaves one
    // warning.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/site", "https://example.com/fail"}));
    EXPECT_EQ(log.count(LogLevel::Warning, "file:///etc/passwd"), 1);
    EXPECT_EQ(log.count(LogLevel::Warning, "https://example.com/fail"), 1);
}

TEST(ApplicationTest, QuitAndVibrate) {
    CapturingLog log;
    LocalApplication app(log);
    EXPECT_FALSE(app.quitRequested());
    app.quit();
    EXPECT_TRUE(app.quitRequested());
    // No handler is set yet, but the call is still counted: two vibrations, one shake.
    app.vibrate();
    int shakes = 0;
    app.setVibrationHandler([&] { ++shakes; });
    app.vibrate();
    EXPECT_EQ(app.vibrationCount(), 2);
    EXPECT_EQ(shakes, 1);
}

// ---------------------------------------------------------------------------------------------

constexpr std::int64_t kDay = 24 * 3600 * kTicksPerSecond;
constexpr const char* kStoreUrl = "https://store.example/app/coinpusher";

class RatingPromptTest : public testing::Test {
  protected:
    CapturingLog log;
    MemoryPreferenceStore prefs{log};
    TestClock clock{ticksFromCivil(2024, 6, 1)};
    RecordingApplication app;
    // Built from the four members above, so it has to stay below them: members are initialised in
    // the order of declaration.
    LocalRatingPrompt prompt{prefs, clock, app, log, kStoreUrl};

    // With this key at 0 or absent the prompt neither shows nor counts requests, so the other
    // tests need it set.
    void SetUp() override { prefs.setInt("firstPlay", 1); }

    // Requests until the prompt shows; the number of requests it took, or 0 when it did not within `limit`.
    int requestsUntilShown(int limit = 20) {
        // The prompt is checked after asking, so 1 means the first request showed it. One that is
        // still open also gives 1, so answer it before calling this again.
        for (int i = 1; i <= limit; ++i) {
            prompt.requestShow();
            if (prompt.visible()) return i;
        }
        return 0;
    }
};

TEST_F(RatingPromptTest, ShowsOnTheThirdRequest) {
    EXPECT_EQ(requestsUntilShown(), 3);
    // Kept as decimal text: a tick count of 2024, about 6.4e17, does not fit a 32-bit int.
    EXPECT_EQ(prefs.getString(LocalRatingPrompt::kLastShownKey), std::to_string(clock.nowUtcTicks()));
    // Showing clears the count, so the next showing needs three new requests.
    EXPECT_EQ(prefs.getInt(LocalRatingPrompt::kRequestsKey), 0);
    prompt.requestShow();  // asking again while shown changes nothing
    EXPECT_TRUE(prompt.visible());
    EXPECT_EQ(prefs.getInt(LocalRatingPrompt::kRequestsKey), 0);
}

TEST_F(RatingPromptTest, NeverDuringTheFirstPlay) {
    for (const bool absent : {true, false}) {
        if (absent)
            prefs.remove("firstPlay");
        else
            prefs.setInt("firstPlay", 0);
        EXPECT_EQ(requestsUntilShown(), 0);
        EXPECT_FALSE(prefs.hasKey(LocalRatingPrompt::kRequestsKey));
    }
}

TEST_F(RatingPromptTest, DeclinedHidesItUntilThePeriodIsOver) {
    ASSERT_EQ(requestsUntilShown(), 3);
    prompt.answer(false);
    EXPECT_FALSE(prompt.visible());
    EXPECT_TRUE(app.openedUrls().empty());
    // One tick short of three days: the twenty requests that follow are refused but still counted.
    clock.advanceTicks(3 * kDay - 1);
    EXPECT_EQ(requestsUntilShown(), 0);
    clock.advanceTicks(1);
    // Requests made during the period count, so it shows on the next one.
    EXPECT_EQ(requestsUntilShown(), 1);
}

TEST_F(RatingPromptTest, AfterThePeriodItStillWaitsForEnoughRequests) {
    ASSERT_EQ(requestsUntilShown(), 3);
    prompt.answer(false);
    clock.advanceTicks(10 * kDay);
    // Ten days are more than enough, but nothing was requested meanwhile and the count was cleared
    // at the showing, so it takes three again.
    EXPECT_EQ(requestsUntilShown(), 3);
}

TEST_F(RatingPromptTest, RateOpensTheStoreOnceAndNeverShowsAgain) {
    ASSERT_EQ(requestsUntilShown(), 3);
    prompt.answer(true);
    EXPECT_FALSE(prompt.visible());
    EXPECT_EQ(app.openedUrls(), std::vector<std::string>{kStoreUrl});
    EXPECT_EQ(prefs.getInt(LocalRatingPrompt::kDoneKey), 1);
    // Far beyond the three days, so only the stored done flag can be holding the prompt back.
    clock.advanceTicks(400 * kDay);
    EXPECT_EQ(requestsUntilShown(), 0);
    LocalRatingPrompt restarted(prefs, clock, app, log, kStoreUrl);
    for (int i = 0; i < 10; ++i) restarted.requestShow();
    EXPECT_FALSE(restarted.visible());
    EXPECT_EQ(app.openedUrls().size(), 1u);
}

TEST_F(RatingPromptTest, StateCarriesOverARestart) {
    prompt.requestShow();
    prompt.requestShow();
    LocalRatingPrompt restarted(prefs, clock, app, log, kStoreUrl);
    // Two requests went to the first prompt and one to this; it shows because the count lives in
    // the preferences.
    restarted.requestShow();
    EXPECT_TRUE(restarted.visible());
}

TEST_F(RatingPromptTest, AClockSetBackRestartsThePeriod) {
    ASSERT_EQ(requestsUntilShown(), 3);
    prompt.answer(false);
    // The stored time of the last showing now lies 30 days ahead. Waiting for it to pass would
    // take 33 days; instead the refused requests below start a new period, and three days later
    // one request is enough.
    clock.advanceTicks(-30 * kDay);
    EXPECT_EQ(requestsUntilShown(), 0);
    clock.advanceTicks(3 * kDay);
    EXPECT_EQ(requestsUntilShown(), 1);
}

TEST_F(RatingPromptTest, NotShownWhenItsStateCannotBeStored) {
    prompt.requestShow();
    prompt.requestShow();
    // The third request would show the prompt, but a showing that cannot be recorded would be
    // forgotten by the next start.
    prefs.setFailWrites(true);
    prompt.requestShow();
    EXPECT_FALSE(prompt.visible());
    EXPECT_TRUE(log.contains("rating prompt not shown"));
}

TEST_F(RatingPromptTest, AnAnswerWithoutThePromptIsIgnored) {
    prompt.answer(true);
    EXPECT_TRUE(app.openedUrls().empty());
    EXPECT_FALSE(prefs.hasKey(LocalRatingPrompt::kDoneKey));
}

TEST(RecordingDoublesTest, RecordWhatWasAsked) {
    RecordingApplication app;
    app.openUrl("anything");
    app.vibrate();
    app.quit();
    EXPECT_EQ(app.openedUrls(), std::vector<std::string>{"anything"});
    EXPECT_EQ(app.vibrationCount(), 1);
    EXPECT_EQ(app.quitCalls(), 1);
    RecordingRatingPrompt prompt;
    prompt.requestShow();
    EXPECT_FALSE(prompt.visible());
    // Off until set: the first request is counted without showing anything.
    prompt.setShowOnRequest(true);
    prompt.requestShow();
    EXPECT_TRUE(prompt.visible());
    prompt.answer(true);
    EXPECT_EQ(prompt.requests(), 2);
    EXPECT_EQ(prompt.answers(), std::vector<bool>{true});
}

}  // namespace
}  // namespace cp
