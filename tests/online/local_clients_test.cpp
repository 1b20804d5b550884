/*
 * Drives the local game service and the local advertising client by hand, without an engine. Both
 * hold back their outcomes until pump: a test makes calls, pumps, then compares the strings that
 * its callbacks or listener collected. The game service must be activated before use and keeps
 * sign-in and unlocks in the preference store, so a second client over the same store stands for a
 * restart. The advertising client loads, plays and ends a video by the seconds handed to pump, so
 * no real time has to pass.
 */
#include "online/local_clients.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "platform/clock.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

struct LocalGameService : ::testing::Test {
    CapturingLog log;
    MemoryPreferenceStore prefs{log};
    // Half a minute before midnight on a leap day: the stored stamp must read 2024-02-29 23:59,
    // with the seconds dropped and not rounded up into March.
    TestClock clock{ticksFromCivil(2024, 2, 29, 23, 59, 30)};
    LocalGameServiceClient client{prefs, log, &clock};
    std::vector<std::string> answers;

    std::function<void(bool)> record(std::string what) {
        return [this, what](bool ok) { answers.push_back(what + (ok ? " ok" : " failed")); };
    }
    void signIn() {
        client.activate();
        client.authenticate({});
        client.pump();
        ASSERT_TRUE(client.signedIn());
    }
};

TEST_F(LocalGameService, AnswersArriveOnTheNextPumpNeverInsideTheCall) {
    client.activate();
    client.authenticate(record("sign-in"));
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(client.signedIn());
    client.pump();
    EXPECT_EQ(answers, (std::vector<std::string>{"sign-in ok"}));
    EXPECT_TRUE(client.signedIn());
    client.pump();
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(LocalGameService, AnAnswerThatAsksAgainIsAnsweredOnTheFollowingPump) {
    client.activate();
    // The inner request is made while pump is delivering and has to wait for the next pump.
    // Answering it in the same one would let a callback that keeps asking loop without end.
    client.authenticate([this](bool) { client.authenticate(record("again")); });
    client.pump();
    EXPECT_TRUE(answers.empty());
    client.pump();
    EXPECT_EQ(answers, (std::vector<std::string>{"again ok"}));
}

TEST_F(LocalGameService, SignInFailsUnreachableOrWhenASignOutCameInBetween) {
    client.activate();
    client.setReachable(false);
    client.authenticate(record("unreachable"));
    client.pump();
    client.setReachable(true);
    // The service is reachable again, so this failure comes from the sign-out made between the
    // request and its answer.
    client.authenticate(record("signed out meanwhile"));
    client.signOut();
    client.pump();
    EXPECT_EQ(answers, (std::vector<std::string>{"unreachable failed", "signed out meanwhile failed"}));
    EXPECT_FALSE(client.signedIn());
}

TEST_F(LocalGameService, TheSignInStateSurvivesInTheStore) {
    signIn();
    EXPECT_TRUE(LocalGameServiceClient(prefs, log).signedIn());
    client.signOut();
    EXPECT_FALSE(LocalGameServiceClient(prefs, log).signedIn());
}

TEST_F(LocalGameService, FullProgressUnlocksOnceAndIsRemembered) {
    signIn();
    client.reportProgress("CPX-ACHIEVEMENT-01", 100.0, record("first"));
    client.reportProgress("CPX-ACHIEVEMENT-01", 100.0, record("again"));
    client.reportProgress("CPX-ACHIEVEMENT-02", 40.0, record("partial"));
    client.pump();
    EXPECT_EQ(answers, (std::vector<std::string>{"first ok", "again ok", "partial ok"}));
    // Two reports at 100 yield one entry, and taking the list empties it, so a caller sees an
    // unlock once.
    EXPECT_EQ(client.takeJustUnlocked(), (std::vector<std::string>{"CPX-ACHIEVEMENT-01"}));
    EXPECT_TRUE(client.takeJustUnlocked().empty());
    EXPECT_DOUBLE_EQ(client.progress("CPX-ACHIEVEMENT-02"), 40.0);

    // No clock is given here, so the unlock time must come from the store.
    LocalGameServiceClient relaunched(prefs, log);
    EXPECT_EQ(relaunched.unlockedAchievements(), (std::vector<std::string>{"CPX-ACHIEVEMENT-01"}));
    EXPECT_EQ(relaunched.unlockedAt("CPX-ACHIEVEMENT-01"), "2024-02-29 23:59");
    EXPECT_EQ(relaunched.unlockedAt("CPX-ACHIEVEMENT-02"), "") << "not unlocked";
}

TEST_F(LocalGameService, ReportsFailWhileSignedOutOrWhenTheStoreRefuses) {
    client.activate();
    client.reportProgress("CPX-ACHIEVEMENT-01", 100.0, record("signed out"));
    client.pump();
    signIn();
    // Writes stay refused for both reports that follow. A report that cannot be stored must not
    // count as an unlock, neither in the full list nor among the new ones.
    prefs.setFailWrites(true);
    client.reportProgress("CPX-ACHIEVEMENT-01", 100.0, record("store refuses"));
    client.reportProgress("", 100.0, record("no id"));
    client.pump();
    EXPECT_EQ(answers,
              (std::vector<std::string>{"signed out failed", "store refuses failed", "no id failed"}));
    EXPECT_TRUE(client.unlockedAchievements().empty());
    EXPECT_TRUE(client.takeJustUnlocked().empty());
}

TEST_F(LocalGameService, UseBeforeActivationIsLoggedAndFails) {
    client.authenticate(record("sign-in"));
    client.pump();
    EXPECT_EQ(answers, (std::vector<std::string>{"sign-in failed"}));
    EXPECT_TRUE(log.contains("before activate"));
}

TEST_F(LocalGameService, TheAchievementsScreenIsAFlagAScreenShowsAndDismisses) {
    client.activate();
    EXPECT_FALSE(client.achievementsScreenRequested());
    client.showAchievements();
    EXPECT_TRUE(client.achievementsScreenRequested());
    client.dismissAchievementsScreen();
    EXPECT_FALSE(client.achievementsScreenRequested());
}

// ---------------------------------------------------------------------------------------------

struct Listener : AdsListener {
    std::vector<std::string> events;
    std::function<void()> onEvent;
    void onAdReady(const std::string& p) override { add("ready " + p); }
    // The result is written as its number: 0 failed, 1 skipped, 2 watched to the end.
    void onAdFinished(const std::string& p, ShowResult r) override {
        add("finished " + p + " " + std::to_string(static_cast<int>(r)));
    }
    void onAdError(const std::string&) override { add("error"); }
    void onAdStarted(const std::string& p) override { add("started " + p); }
    void add(std::string e) {
        events.push_back(std::move(e));
        if (onEvent) onEvent();
    }
};

struct LocalAds : ::testing::Test {
    CapturingLog log;
    LocalAdsClient client{log};
    Listener listener;
    // The times are multiples of the 0.25 s step in pumpFor, so a limit falls exactly on a pump:
    // 0.5 s is the second, 1 s the fourth and 3 s the twelfth.
    void SetUp() override {
        client.readyDelay = 1.0f;
        client.videoLength = 3.0f;
        client.skipAfter = 0.5f;
        client.failAfter = 0.5f;
        client.addListener(&listener);
    }
    // Quarter seconds add up exactly in binary; the small tolerance prevents an extra step when
    // seconds itself is slightly too large. pumpFor(0.75f) makes three pumps.
    void pumpFor(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.25f) client.pump(0.25f);
    }
};

TEST_F(LocalAds, AVideoIsReadyAShortWhileAfterInitialisation) {
    pumpFor(5);
    EXPECT_FALSE(client.isReady("rewardedVideo"));
    client.initialize("1234567", false);
    pumpFor(0.75f);
    EXPECT_FALSE(client.isReady("rewardedVideo"));
    EXPECT_TRUE(listener.events.empty());
    pumpFor(0.25f);
    EXPECT_TRUE(client.isReady("rewardedVideo"));
    EXPECT_FALSE(client.isReady("video"));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"ready rewardedVideo"}));
}

TEST_F(LocalAds, AShownVideoPlaysThenReportsItsResultAndTheNextLoads) {
    const struct {
        const char* name;
        std::optional<ShowResult> set;
        float plays;
        const char* finished;
    } cases[] = {{"watched", std::nullopt, 3.0f, "finished rewardedVideo 2"},
                 {"skipped", ShowResult::Skipped, 3.0f, "finished rewardedVideo 1"},
                 {"failing", ShowResult::Failed, 0.5f, "finished rewardedVideo 0"}};
    client.initialize("1234567", false);
    pumpFor(1);
    // The rows share one client, so their order matters. The first sets no result and must precede
    // the others to show the default; each row ends by waiting 1 s for the next video, which the
    // following row needs to be ready.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.set) client.setResult(*c.set);
        listener.events.clear();
        ASSERT_TRUE(client.isReady("rewardedVideo"));
        client.show("rewardedVideo");
        EXPECT_TRUE(listener.events.empty());
        EXPECT_FALSE(client.isReady("rewardedVideo"));
        EXPECT_EQ(client.showingFailure(), c.set == ShowResult::Failed);
        // Stops one step short of the end: 2.75 s, or eleven pumps, for a 3 s video, and a single
        // pump for the failing one. The next step must close it.
        pumpFor(c.plays - 0.25f);
        EXPECT_TRUE(client.showing());
        EXPECT_EQ(listener.events, (std::vector<std::string>{"started rewardedVideo"}));
        pumpFor(0.25f);
        EXPECT_FALSE(client.showing());
        EXPECT_EQ(listener.events, (std::vector<std::string>{"started rewardedVideo", c.finished}));
        pumpFor(1);
        EXPECT_EQ(listener.events.back(), "ready rewardedVideo");
    }
    EXPECT_EQ(client.tally().started, 3);
    EXPECT_EQ(client.tally().finished, 1);
    EXPECT_EQ(client.tally().skipped, 1);
    EXPECT_EQ(client.tally().failed, 1);
}

TEST_F(LocalAds, NeverReadyWithdrawsTheLoadedVideoAndLoadsNoOther) {
    client.initialize("1234567", false);
    pumpFor(1);
    ASSERT_TRUE(client.isReady("rewardedVideo"));
    client.setNeverReady(true);
    EXPECT_FALSE(client.isReady("rewardedVideo"));
    pumpFor(10);
    EXPECT_FALSE(client.isReady("rewardedVideo"));
    // One quarter-second pump is enough although readyDelay is 1 s, so the wait does not start
    // again.
    client.setNeverReady(false);
    pumpFor(0.25f);
    EXPECT_TRUE(client.isReady("rewardedVideo"));
}

TEST_F(LocalAds, ShowingWhatIsNotReadyFailsAndClosingEarlySkips) {
    client.initialize("1234567", false);
    client.show("rewardedVideo");
    // pump(0) delivers what is waiting without moving time. No started event comes, because
    // nothing played.
    client.pump(0);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"finished rewardedVideo 0"}));
    pumpFor(1);
    listener.events.clear();
    client.show("rewardedVideo");
    client.pump(0.25f);
    EXPECT_FALSE(client.canSkip());
    EXPECT_FALSE(client.skip()) << "not before skipAfter";
    // Brings the video to 0.5 s, exactly skipAfter, which already counts as skippable.
    client.pump(0.25f);
    EXPECT_TRUE(client.skip());
    client.pump(0);
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"started rewardedVideo", "finished rewardedVideo 1"}));
    EXPECT_EQ(client.tally().skipped, 1);
}

TEST_F(LocalAds, AListenerRemovedWhileEventsAreDeliveredHearsNoMore) {
    Listener second;
    client.addListener(&second);
    // listener was added first, so it hears the error first and removes second before second's
    // turn in that same delivery. The ready event removes second once more, which must do nothing.
    listener.onEvent = [&] { client.removeListener(&second); };
    client.initialize("", false);  // an error event
    client.initialize("1234567", false);
    pumpFor(1);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"error", "ready rewardedVideo"}));
    EXPECT_TRUE(second.events.empty());
}

}  // namespace
}  // namespace cp
