/*
 * Runs the feedback layer on a small board: pieces are handed straight to the collector or effects
 * are started on the hub, frames are stepped, and the results are read back from labels, floating
 * numbers and captured sounds. A test calls openWithFeedback() first, because `feel` is null and
 * the feedback objects do not exist before it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/renderable.hpp"
#include "scenes/feedback.hpp"
#include "support/small_board.hpp"

namespace cp::test {
namespace {

struct Feedback : SmallBoard {
    GameFeel* feel = nullptr;

    // play() replaces the engine and its scene, so the feedback has to be built after it. Calling
    // this again makes pointers from the earlier scene unusable.
    void openWithFeedback() {
        play();
        feel = &buildFeedback(scene(), hub());
        runFrames(1);
    }
    void collect(GameObject& piece) { collector().getComponent<CoinCollectorScript>()->onContact(piece); }
    std::vector<WorldText*> numbers() const { return scene().findComponents<WorldText>(); }
};

TEST_F(Feedback, OneCreditFloatsOneNumberWithWhatItPaid) {
    struct Case {
        const char* name;
        CoinRecipe coin;
        bool doubled;
        std::string text;
    };
    const Case cases[] = {
        {"plain coin", {.pointValue = 1}, false, "+1"},
        {"doubled value", {.pointValue = 1}, true, "+2"},
        {"currency coin",
         {.tag = "LiteCoin", .pointValue = 1, .bitcoinValue = 0.2f, .coinType = 3},
         false,
         "+0.35 BTC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh board for each row keeps the doubled value and the floating number of one row
        // out of the next.
        openWithFeedback();
        // The currency coin is worth 0.2 x 1.75 = 0.35, which is the "+0.35 BTC" its row expects.
        inventory().liteCoinValue = 1.75f;
        if (c.doubled) hub().DoublepValueTime();
        GameObject& coin = placeStarted(coinTemplate(c.coin), {6.5f, -2.0f, 0.5f});
        collect(coin);
        const auto shown = numbers();
        ASSERT_EQ(shown.size(), 1u) << "one credit, one number";
        EXPECT_EQ(shown[0]->text, c.text);
        EXPECT_NEAR(shown[0]->gameObject().position().x, 6.5f, 1e-4f) << "where the piece fell";
        EXPECT_NEAR(shown[0]->gameObject().position().z, 0.5f, 1e-4f);

        // It rises, fades and goes.
        const float y = shown[0]->gameObject().position().y;
        // The id is kept because the object is gone by the last check; asking the scene about an
        // id does not touch the removed object.
        const ObjectId id = shown[0]->gameObject().id();
        runSeconds(0.5);
        EXPECT_GT(scene().get(id)->position().y, y);
        runSeconds(1.0);
        EXPECT_FALSE(scene().alive(id));
    }
}

TEST_F(Feedback, CreditsWithinASecondRunACombo) {
    openWithFeedback();
    Label* combo = scene().findByName("ComboText")->getComponent<Label>();
    collect(placeStarted(coinTemplate({}), {6.5f, -2.0f, 0}));
    EXPECT_EQ(feel->comboCount(), 1);
    EXPECT_FALSE(combo->enabled) << "one piece is no combo";
    // The third credit comes about 1.2 s after the first but 0.6 s after the second, so the run
    // only reaches 3 if the time allowed is counted from the latest credit. The middle coin pays 2
    // and the two default ones add the other 2 of "+4".
    runSeconds(0.6);
    collect(placeStarted(coinTemplate({.pointValue = 2}), {6.5f, -2.0f, 1}));
    runSeconds(0.6);
    collect(placeStarted(coinTemplate({}), {6.5f, -2.0f, -1}));
    EXPECT_EQ(feel->comboCount(), 3);
    EXPECT_TRUE(combo->enabled);
    EXPECT_EQ(combo->text, "COMBO x3   +4");
    runSeconds(1.5);
    EXPECT_FALSE(combo->enabled);
    collect(placeStarted(coinTemplate({}), {6.5f, -2.0f, 0}));
    EXPECT_EQ(feel->comboCount(), 1) << "a new run after a pause";
}

TEST_F(Feedback, EffectsAndLevelUpsSayWhatHappened) {
    openWithFeedback();
    Label* caption = scene().findByName("EffectCaption")->getComponent<Label>();
    hub().DoublepValueTime();
    runFrames(1);
    EXPECT_TRUE(caption->enabled);
    EXPECT_EQ(caption->text, "DOUBLE VALUE for 10 s");
    EXPECT_TRUE(scene().findByName("ValueBadge")->getComponent<Label>()->enabled);
    // The second effect starts while the first caption is still up, and must replace it without
    // waiting.
    hub().CoinShower();
    runFrames(1);
    EXPECT_EQ(caption->text, "COIN SHOWER!");

    GameObject* banner = scene().findByName("LevelUpBanner");
    EXPECT_FALSE(banner->activeSelf());
    const int level = hub().playerLevel;
    // Far above the board's level thresholds of 100 and 200, so a level is sure to be gained. The
    // expected text is built from the level reached, which leaves the test independent of how many
    // levels that is.
    hub().SetplayerXP(100000);
    runFrames(1);
    ASSERT_GT(hub().playerLevel, level);
    EXPECT_TRUE(banner->activeSelf());
    EXPECT_EQ(scene().findByName("LevelUpText")->getComponent<Label>()->text,
              "Level " + std::to_string(hub().playerLevel));
    runSeconds(3.0);
    EXPECT_FALSE(banner->activeSelf());
}

TEST_F(Feedback, TheCounterPulsesOnAPayout) {
    openWithFeedback();
    // Read before the payout, since the last check wants exactly this size back: a pulse that left
    // a small remainder would add up over many payouts.
    const float size = hub().coinText->fontSize;
    collect(placeStarted(coinTemplate({}), {6.5f, -2.0f, 0}));
    runSeconds(0.1);
    EXPECT_GT(hub().coinText->fontSize, size);
    runSeconds(0.3);
    EXPECT_EQ(hub().coinText->fontSize, size);
}

TEST_F(Feedback, TheCounterCountsUpToAGainAndDropsToASpendAtOnce) {
    openWithFeedback();
    const auto shown = [this] { return std::stoll(hub().coinText->text); };
    const long long start = hub().playerActualCoins;
    // The argument is a change and not a new total: 40 leads to start + 40, and -7 below takes
    // seven away.
    hub().SetPlayerActualCoins(40);
    runFrames(1);
    EXPECT_GT(shown(), start);
    EXPECT_LT(shown(), start + 40) << "counts up, not at once";
    runSeconds(1.5);
    EXPECT_EQ(shown(), hub().playerActualCoins);
    hub().SetPlayerActualCoins(-7);
    runFrames(1);
    EXPECT_EQ(shown(), hub().playerActualCoins) << "what is spent is gone at once";
}

// Every coin landing played the identical sample.
TEST_F(Feedback, RepeatedSoundsVaryAFewPerCent) {
    openWithFeedback();
    hub().EnableSound = true;
    std::set<float> pitches;
    for (int i = 0; i < 12; ++i) {
        GameObject& coin = placeStarted(coinTemplate({}), {0, 0.1f, static_cast<float>(i % 3)});
        // Cleared after the coin's first frame, so the one sound counted is that of the landing
        // called next.
        sounds.clear();
        coin.getComponent<CoinStandardScript>()->onContact(ground());
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_NEAR(sounds[0].pitch, 1.0f, GameFeel::kSoundVariation + 1e-6f);
        EXPECT_NEAR(sounds[0].volume, 1.0f, GameFeel::kSoundVariation + 1e-6f);
        pitches.insert(sounds[0].pitch);
    }
    // The set keeps distinct values, so of twelve landings at most four may repeat an earlier
    // pitch.
    EXPECT_GE(pitches.size(), 8u) << "repeats do not drill";
}

}  // namespace
}  // namespace cp::test
