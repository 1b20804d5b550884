// The desktop player's keys in a real window: Esc closes the open panel, else pauses and resumes;
// Space drops a coin from the middle of the tap zone; neither does anything on the splash; M mutes
// and the window says so.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/game_manager.hpp"
#include "platform/gui.hpp"
#include "render/window.hpp"
#include "scenes/board.hpp"
#include "support/game_fixture.hpp"

namespace cp {
namespace {

// Sends keys straight to a real window's keyDown, runs a few frames so that they take effect, and
// reads the outcome from the scene, the time scale, the coin count or the GUI's caption. SetUp
// opens the window but no scene, so a test opens its own first. On the board a first Back closes
// the how-to-play panel, and the game runs only after that. The window is declared after the
// fixture whose engine it uses, and so is destroyed before it.
class Keys : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        options.width = 360;
        options.height = 640;
        options.resizable = false;
        options.sound = false;
        window = std::make_unique<GameWindow>(fixture.engine(), options);
        if (window->open() != GameWindow::OpenResult::Ok)
            GTEST_SKIP() << "no OpenGL window here: " << window->error();
    }
    // A failed assertion returns from this helper only; the calling test goes on, already marked
    // as failed.
    void frames(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(window->frame(1.0f / 60.0f));
    }
    // A missing object counts as not shown, so a misspelt name would pass as hidden; the tests
    // first assert that a panel is shown, then that it is gone.
    bool shown(const char* name) {
        GameObject* o = fixture.scene().findByName(name);
        return o && o->activeInHierarchy();
    }
    // Only for the board: the tagged object and its script are used without a null check.
    GameManagerScript& hub() {
        return *fixture.scene().findWithTag("GameController")->getComponent<GameManagerScript>();
    }

    BoardFixture fixture;
    WindowOptions options;
    std::unique_ptr<GameWindow> window;
};

TEST_F(Keys, EscapeClosesTheOpenPanelElsePausesAndResumes) {
    fixture.engine().openScene(kBoardOneScene);
    frames(5);
    ASSERT_TRUE(shown("InfoPanel")) << "a first play opens on the how-to-play panel";
    window->keyDown(GameKey::Back, false);
    frames(2);
    EXPECT_FALSE(shown("InfoPanel"));
    EXPECT_GT(fixture.engine().time().timeScale, 0) << "closing it starts the game";

    ASSERT_TRUE(pressButton(fixture.scene(), "OpenShopButton"));
    frames(2);
    ASSERT_TRUE(shown("CloseShopButton"));
    window->keyDown(GameKey::Back, false);
    frames(2);
    EXPECT_FALSE(shown("CloseShopButton"));
    EXPECT_GT(fixture.engine().time().timeScale, 0) << "closing a panel does not pause";

    // No panel is open now, so the same key pauses instead.
    window->keyDown(GameKey::Back, false);
    frames(2);
    EXPECT_EQ(fixture.engine().time().timeScale, 0);
    EXPECT_TRUE(shown("PausedPanel"));
    window->keyDown(GameKey::Back, true);  // a held key does not toggle again
    frames(2);
    EXPECT_TRUE(shown("PausedPanel"));
    window->keyDown(GameKey::Back, false);
    frames(2);
    EXPECT_GT(fixture.engine().time().timeScale, 0);
    EXPECT_FALSE(shown("PausedPanel"));
}

TEST_F(Keys, SpaceDropsACoinFromTheMiddleOfTheTapZone) {
    fixture.engine().openScene(kBoardOneScene);
    frames(5);
    window->keyDown(GameKey::Back, false);
    frames(30);
    // Read after the half second of play, so that only the key press lies between the two counts.
    const int before = hub().GetPlayerActualCoins();
    window->keyDown(GameKey::Tap, false);
    frames(2);
    EXPECT_EQ(hub().GetPlayerActualCoins(), before - 1);
}

TEST_F(Keys, MMutesAndTheWindowSaysSoUntilItIsPressedAgain) {
    fixture.engine().openScene(kBoardOneScene);
    frames(5);
    window->keyDown(GameKey::Back, false);
    frames(30);
    // Pixel 95,123 in this window, a spot the caption covers; the picture taken before muting
    // shows that it was not simply dark already.
    const Vec2 at = window->gui().mapping().toPixel({285, 370});
    const auto before = window->capture().at(static_cast<int>(at.x), static_cast<int>(at.y));
    window->keyDown(GameKey::Mute, false);
    // Two seconds, the same wait after which the "Sound on" caption below has gone.
    frames(120);
    EXPECT_EQ(window->gui().caption(), "Sound off (M turns it on)") << "the caption stays while muted";
    const auto muted = window->capture().at(static_cast<int>(at.x), static_cast<int>(at.y));
    EXPECT_LT(muted.r + muted.g + muted.b, 120) << "the dark caption is drawn there";
    EXPECT_NE(muted.r + muted.g + muted.b, before.r + before.g + before.b);
    window->keyDown(GameKey::Mute, false);
    frames(2);
    EXPECT_EQ(window->gui().caption(), "Sound on");
    frames(120);
    EXPECT_EQ(window->gui().caption(), "") << "the sound-on caption goes after a moment";
}

TEST_F(Keys, OnTheSplashTheKeysDoNothing) {
    fixture.engine().openScene(kSplashScene);
    frames(5);
    // On the board these would pause the game and drop a coin. The checks after them need the
    // splash to stay open by itself for the ten frames run here.
    window->keyDown(GameKey::Back, false);
    window->keyDown(GameKey::Tap, false);
    frames(5);
    EXPECT_GT(fixture.engine().time().timeScale, 0);
    EXPECT_EQ(fixture.engine().scene()->buildIndex(), kSplashScene);
}

}  // namespace
}  // namespace cp
