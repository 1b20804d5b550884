// The splash's choice of scene, board changes refused without harm, level-select entries, the web
// link and the camera rows, on small scenes built in the test.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/game_manager.hpp"
#include "inventory/inventory.hpp"
#include "platform/gui.hpp"
#include "settings/panels.hpp"
#include "settings/settings_widgets.hpp"
#include "support/board_builder.hpp"
#include "support/game_fixture.hpp"

namespace cp {
namespace {

/// A splash and three empty boards, as the scene list has them.
std::vector<SceneEntry> splashAndBoards() {
    // The position in this list is the scene number: the splash is scene 0 and Board1 to Board3
    // land on 1 to 3, so a stored level equals the scene to open. A sceneToLoad of 1 is the board
    // the cases below expect when no usable level is stored.
    std::vector<SceneEntry> scenes = {
        {"Splash", [](Scene& s) { s.createObject("Splash").addComponent<SplashScreen>().sceneToLoad = 1; }}};
    for (int i = 1; i <= 3; ++i) scenes.push_back({"Board" + std::to_string(i), [](Scene&) {}});
    return scenes;
}

// One launch: what the preferences hold before it and what must follow. An empty optional means
// the key is not written at all, which differs from storing 0.
struct SplashCase {
    const char* name;
    std::optional<int> firstPlay;
    std::optional<int> level;
    int opened;
    bool logged;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// output instead of the raw bytes of the struct.
void PrintTo(const SplashCase& c, std::ostream* os) {
    *os << c.name;
}

class SplashChoice : public ::testing::TestWithParam<SplashCase> {};

TEST_P(SplashChoice, OpensTheStoredBoardOrSceneToLoad) {
    const SplashCase& c = GetParam();
    EngineFixture f(splashAndBoards());
    // Both keys are written before the scene opens, so the splash finds them whenever it reads
    // them.
    if (c.firstPlay) f.doubles().prefs.setInt("firstPlay", *c.firstPlay);
    if (c.level) f.doubles().prefs.setInt("level", *c.level);
    f.open(0);
    // At the default step of 1/60 s this is 174 frames, and the 0.3 s below adds 18, so the two
    // scene checks stand on either side of the 3 s change.
    f.runSeconds(2.9);
    EXPECT_EQ(f.scene().buildIndex(), 0) << "the splash shows for about 3 s";
    f.runSeconds(0.3);
    EXPECT_EQ(f.scene().buildIndex(), c.opened);
    // Compared with the flag in both directions: a valid level that logs the complaint fails just
    // as an invalid one that stays silent.
    EXPECT_EQ(f.doubles().log.contains("names no board"), c.logged);
    // Nothing sends the player back: the board stays open.
    f.runSeconds(4);
    EXPECT_EQ(f.scene().buildIndex(), c.opened);
}

// With boards 1 to 3, levels 0 and 4 are the nearest misses on either side; a miss opens scene 1
// and logs. FirstLaunchWithLevel stores level 3 without "firstPlay" and still expects scene 1 with
// nothing logged, so a level counts only once "firstPlay" is stored.
INSTANTIATE_TEST_SUITE_P(Cases, SplashChoice,
                         ::testing::Values(SplashCase{"FirstLaunch", std::nullopt, std::nullopt, 1, false},
                                           SplashCase{"FirstLaunchWithLevel", std::nullopt, 3, 1, false},
                                           SplashCase{"ResumedOnBoard3", 1, 3, 3, false},
                                           SplashCase{"ResumedOnBoard2", 1, 2, 2, false},
                                           SplashCase{"ResumedOnBoard1", 1, 1, 1, false},
                                           SplashCase{"LevelAbsent", 1, std::nullopt, 1, true},
                                           SplashCase{"LevelZero", 1, 0, 1, true},
                                           SplashCase{"LevelFour", 1, 4, 1, true},
                                           SplashCase{"LevelNinetyNine", 1, 99, 1, true},
                                           SplashCase{"LevelMinusOne", 1, -1, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

/// A board of the test: a hub, a board change to `level` and a level-select entry.
struct Entry {
    // These point into the open scene and are filled by its builder. Calling open() again replaces
    // the engine, so pointers copied from here before that call must not be used after it.
    GameManagerScript* hub = nullptr;
    ChangeLevel* change = nullptr;
    Progression* entry = nullptr;
    GameObject* locked = nullptr;
    GameObject* unlocked = nullptr;
};

class ScreensTest : public ::testing::Test {
  protected:
    // Declared before the fixture and so destroyed after it, because the scene builder held by the
    // engine writes here through its captured this.
    Entry built;
    std::unique_ptr<EngineFixture> f;

    // Opens a board that is scene 1 of two, so 1 is the only board number a change can name. The
    // first argument goes to the change button, the second is the level at which the entry
    // unlocks.
    void open(int changeTo, int completedLevel = 5) {
        // The two numbers are captured by value because the builder runs later, when the engine
        // opens scene 1.
        auto build = [this, changeTo, completedLevel](Scene& s) {
            test::BuiltBoard board = test::buildController(s);
            GameObject& controller = *board.controller;
            built.hub = board.hub;
            GameObject& control = s.createObject("ChangeButton");
            built.change = &control.addComponent<ChangeLevel>();
            built.change->level = changeTo;
            GameObject& entry = s.createObject("Entry");
            // Starts grey and without a picture, so that unlocking shows in both the colour and
            // the picture.
            entry.addComponent<Image>().color = {0.3f, 0.3f, 0.3f, 1};
            built.locked = &s.createObject("Locked", &entry);
            built.unlocked = &s.createObject("Unlocked", &entry);
            built.entry = &entry.addComponent<Progression>();
            built.entry->completedLevel = completedLevel;
            built.entry->manager = &controller;
            built.entry->locked = built.locked;
            built.entry->unlocked = built.unlocked;
            built.entry->completed = "2";
        };
        // Assigning the new fixture destroys the previous one with its preferences, files and log,
        // so a test can call open() in a loop and start from the same state each time.
        f = std::make_unique<EngineFixture>(
            std::vector<SceneEntry>{{"Splash", [](Scene&) {}}, {"Board1", build}});
        f->doubles().prefs.setInt("firstPlay", 1);
        f->doubles().prefs.setInt("level", 1);
        f->open(1);
        f->runFrames(1);
    }
};

// The entry compares the hub's level with its own completedLevel of 5 as frames pass: 4 keeps it
// locked and 5 opens it. The later drop to 2 shows that the unlocked state is kept and not worked
// out again from the level.
TEST_F(ScreensTest, AnEntryLockedAtLevelFourUnlocksAtFiveAndNeverLocksAgain) {
    open(1, 5);
    built.hub->playerLevel = 4;
    f->runFrames(3);
    EXPECT_TRUE(built.locked->activeSelf());
    EXPECT_FALSE(built.unlocked->activeSelf());
    EXPECT_FALSE(built.entry->isUnlocked());
    EXPECT_TRUE(built.entry->getComponent<Image>()->picture.empty());

    built.hub->playerLevel = 5;
    f->runFrames(1);
    EXPECT_FALSE(built.locked->activeSelf()) << "unlocked on the first frame the level is reached";
    EXPECT_TRUE(built.unlocked->activeSelf());
    const Image& picture = *built.entry->getComponent<Image>();
    EXPECT_EQ(picture.picture, "2");
    EXPECT_EQ(picture.color, (Color{1, 1, 1, 1}));

    built.hub->playerLevel = 2;
    f->runFrames(3);
    EXPECT_FALSE(built.locked->activeSelf());
    EXPECT_TRUE(built.unlocked->activeSelf());
}

TEST_F(ScreensTest, AChangeToABoardThatDoesNotExistChangesNothing) {
    // Scenes 0 and 1 exist here, so 2 is one past the end, 7 is far past it and -1 lies below it.
    // Scene 0 is real, but it is the splash and not a board, so it is refused too.
    for (int level : {0, 2, 7, -1}) {
        open(level);
        // A first play saves at once; the refused change must not save again.
        const auto snapshot = f->doubles().files.dataDirectory() / "gameSave.dat";
        // Read before the change, so a save that alters the contents shows up in the comparison at
        // the end of the loop.
        const auto before = f->doubles().files.read(snapshot);
        EXPECT_FALSE(built.change->change()) << level;
        f->runFrames(2);
        EXPECT_EQ(f->scene().buildIndex(), 1) << level;
        EXPECT_EQ(f->doubles().prefs.getInt("level"), 1) << level;
        EXPECT_EQ(f->doubles().files.read(snapshot), before) << level;
    }
    // The log came with the last open(), so only the message for the last level, -1, can be looked
    // for here.
    EXPECT_TRUE(f->doubles().log.contains("No board with scene number -1"));
}

TEST_F(ScreensTest, WebLinkOpensOnlyHttpsAddresses) {
    open(1);
    auto& link = f->scene().createObject("Link").addComponent<OpenWebsite>();
    // No address is stored yet, so this first call has to fall back to the default.
    link.Website();
    ASSERT_EQ(f->doubles().app.openedUrls().size(), 1u);
    EXPECT_EQ(f->doubles().app.openedUrls()[0], OpenWebsite::kDefaultUrl);

    f->doubles().prefs.setString(OpenWebsite::kUrlKey, "https://example.net/coins?page=1");
    link.Website();
    ASSERT_EQ(f->doubles().app.openedUrls().size(), 2u);
    EXPECT_EQ(f->doubles().app.openedUrls()[1], "https://example.net/coins?page=1");

    // The refused addresses cover other schemes, https with an empty host, a space, a line break
    // and a text too short to hold the scheme's prefix. The count must stay at the 2 reached
    // above.
    for (const char* refused : {"http://example.net", "file:///etc/passwd", "javascript:alert(1)", "https://",
                                "https:///path", "https://a b", "https://x\n--y", "ftp://x", "HTTPS"}) {
        f->doubles().prefs.setString(OpenWebsite::kUrlKey, refused);
        // Cleared for each address, so the message found below comes from this one and not from an
        // earlier round.
        f->doubles().log.clear();
        link.Website();
        EXPECT_EQ(f->doubles().app.openedUrls().size(), 2u) << refused;
        EXPECT_TRUE(f->doubles().log.contains("Web site not opened")) << refused;
    }
}

TEST_F(ScreensTest, PanelToggleAndVibrationWidgetsFollowTheirState) {
    open(1);
    Scene& s = f->scene();
    GameObject& panel = s.createObject("Panel");
    GameObject& child = s.createObject("Child", &panel);
    auto& toggle = s.createObject("Toggle").addComponent<TogglePanel>();
    toggle.Toggle(&child);
    EXPECT_FALSE(child.activeSelf());
    // With the parent off the child cannot be visible, yet its own flag still has to go from false
    // back to true.
    panel.setActive(false);
    toggle.Toggle(&child);
    EXPECT_TRUE(child.activeSelf()) << "its own flag, not its parent's";
    // A null target only has to return without a crash; there is no state to check after it.
    toggle.Toggle(nullptr);

    GameObject& on = s.createObject("VibrateOn");
    GameObject& off = s.createObject("VibrateOff");
    // Added to the hub's object because the Inventory whose enableVibrate it follows sits there.
    auto& vibrate = built.hub->gameObject().addComponent<ToggleVibrate>();
    vibrate.vibrateEnable = &on;
    vibrate.vibrateDisable = &off;
    f->runFrames(1);
    Inventory& inventory = *built.hub->getComponent<Inventory>();
    struct Case {
        int value;
        bool onShown, offShown;
    };
    // Any other stored value leaves the widgets as the last valid one set them.
    for (Case c : {Case{1, true, false}, Case{0, false, true}, Case{7, false, true}, Case{1, true, false}}) {
        // The order of the values matters: 7 comes right after 0 and so must keep the "off" widget
        // showing, and the final 1 shows that a valid value still switches them afterwards.
        inventory.enableVibrate = c.value;
        f->runFrames(1);
        EXPECT_EQ(on.activeSelf(), c.onShown) << c.value;
        EXPECT_EQ(off.activeSelf(), c.offShown) << c.value;
    }
}

}  // namespace
}  // namespace cp
