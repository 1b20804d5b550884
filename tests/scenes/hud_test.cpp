/*
 * Opens the game's real first board and compares the texts on its controls with the state behind
 * them: the countdown, the pause and the regeneration figures. The steps share one board and
 * depend on their order.
 */
#include <gtest/gtest.h>

#include "core/game_manager.hpp"
#include "platform/gui.hpp"
#include "support/game_fixture.hpp"

namespace cp {
namespace {

struct Hud : ::testing::Test, BoardFixture {
    // A missing name or component is dereferenced as null, so a renamed control crashes the test
    // instead of failing a check.
    Label& label(const char* name) { return *scene().findByName(name)->getComponent<Label>(); }
    Button& button(const char* name) { return *scene().findByName(name)->getComponent<Button>(); }
};

TEST_F(Hud, ControlsAndCaptionsSayWhatIsTrue) {
    openBoard();
    runFrames(1);
    // No countdown yet: no caption without its number.
    EXPECT_EQ(label("TimerOnlineText").text, "");
    EXPECT_FALSE(label("TimeLeftCaption").enabled);
    closeInfo();
    hub().playerActualCoins = 0;  // below the cap, so the countdown runs
    runSeconds(1.1);
    EXPECT_NE(label("TimerOnlineText").text, "");
    EXPECT_TRUE(label("TimeLeftCaption").enabled);

    EXPECT_EQ(button("PauseButton").text, "Pause");
    // The second press comes while the time scale is 0, so this also shows that the button still
    // answers on a paused board.
    ASSERT_TRUE(pressButton(scene(), "PauseButton"));
    EXPECT_EQ(engine().time().timeScale, 0);
    EXPECT_EQ(button("PauseButton").text, "Resume");
    ASSERT_TRUE(pressButton(scene(), "PauseButton"));
    EXPECT_EQ(button("PauseButton").text, "Pause");

    // The free-coins panel gives the board's own regeneration numbers.
    ASSERT_TRUE(pressButton(scene(), "FreeCoinsButton"));
    runFrames(1);
    EXPECT_EQ(label("FreeCoinsText").text, "While you play: 1 coin every 9 s, up to 30 coins.");
    EXPECT_EQ(label("FreeCoinsText2").text, "While you are away: 1 coin every 45 s, up to 200.");
}

}  // namespace
}  // namespace cp
