/*
 * Tests what a prize does by itself: its landing sound, its sounds at the collector and in the
 * pit, its removal, and its drop effect. As with coins, contacts go to the prize's own script, so
 * nothing else removes it. Unlike coins, prizes are heard before the sound switch is on.
 */
#include <gtest/gtest.h>

#include "support/small_board.hpp"

namespace cp::test {
namespace {

struct Prizes : SmallBoard {
    PrizeBasicScript& prizeOn(GameObject& o) { return *o.getComponent<PrizeBasicScript>(); }
};

TEST_F(Prizes, PrizeSoundsPlayWhileCoinSoundsAreOff) {
    struct Case {
        const char* other;
        ClipRef SmallBoard::*clip;
    };
    for (Case c :
         {Case{"Collector", &SmallBoard::prizeCollectClip}, Case{"PitLeft", &SmallBoard::prizeLossClip}}) {
        SCOPED_TRACE(c.other);
        play();
        ASSERT_FALSE(hub().EnableSound);
        GameObject& o = placeStarted(prizeTemplate({}), {0, 0.3f, 0});
        PrizeBasicScript& prize = prizeOn(o);
        prize.onContact(ground());
        prize.onContact(ground());
        EXPECT_EQ(played(prizeDropClip), 1) << "lands once";
        // The landing is cleared away, so the single sound expected next belongs to the collector
        // or the pit.
        sounds.clear();

        prize.onContact(object(c.other));
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].clip, this->*c.clip);
        EXPECT_FALSE(sounds[0].oneShot) << "a plain play restarts the shared source";
        EXPECT_EQ(sounds[0].source, object("AudioManager").id());
        EXPECT_EQ(object("AudioManager").getComponent<AudioSource>()->clip, this->*c.clip);

        // Where nothing else removes it, it goes when its sound ends.
        const double t = now();
        const ObjectId id = o.id();
        // The clip's length decides the removal, so the prize is looked for shortly before and
        // after that time. The id is used because the object is gone at the second look.
        runUntil(t + (this->*c.clip)->length - 0.04);
        EXPECT_TRUE(scene().alive(id));
        runUntil(t + (this->*c.clip)->length + 0.04);
        EXPECT_FALSE(scene().alive(id));
    }
}

TEST_F(Prizes, PrizeWithoutLandingSoundKeepsWaitingForOne) {
    play();
    GameObject& o = placeStarted(prizeTemplate({.dropSound = false}), {0, 0.3f, 0});
    prizeOn(o).onContact(ground());
    EXPECT_TRUE(sounds.empty());
    // With no landing sound to play, the flag stays set through the contact instead of being used
    // up as it is for coins.
    EXPECT_TRUE(prizeOn(o).dropSoundMustPlay);
    runSeconds(2);
    EXPECT_TRUE(scene().alive(o.id())) << "lying on the board is not a reason to go";
}

TEST_F(Prizes, RestoredPrizeShowsNoDropEffect) {
    play();
    place(prizeTpl, {0, 2, 0});
    EXPECT_EQ(count("DropEffect"), 1);
    // The flag is set while the prize is being placed, before the effect is decided on. The count
    // stays at 1, which is the effect of the first prize; a restored coin would add another.
    place(prizeTpl, {1, 2, 0}, {}, [&](GameObject& root) { prizeOn(root).loaded = true; });
    EXPECT_EQ(count("DropEffect"), 1);
}

}  // namespace
}  // namespace cp::test
