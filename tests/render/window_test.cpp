// The window front end in a real window: Xvfb when the suite runs under xvfb-run, else SDL's offscreen
// driver on Mesa. Skipped, with the reason, only when no OpenGL context can be made at all.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/application.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/log.hpp"
#include "platform/renderable.hpp"
#include "platform/scene.hpp"
#include "render/window.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

// Drives a real GameWindow over a small hand-built coin board and checks what it draws and where
// input ends up. A typical test passes a scene builder to the fixture, which makes an Engine and
// then a window on it, and skips when that window cannot be opened. The test then sends pointer,
// focus or option changes, steps frames of 1/60 s, and reads results back from captured pixels,
// frame statistics, the Probe component in the scene or counters in a Board. Most input reaches
// the scene through the next frame, so a step usually has to come between an action and its check.
// The Board and other captured locals must outlive the frames and taps that use them, since the
// scene's callbacks hold references to them.
constexpr Color kGround{0.25f, 0.62f, 0.3f, 1};
constexpr Color kPusher{0.55f, 0.58f, 0.65f, 1};
// Used in turn by coin index, so coins 0, 1 and 2 are red, blue and purple and coin 3 is red
// again. The pixel checks tell them apart by whether red exceeds blue, so a new colour must be
// clearly reddish or clearly bluish.
const std::vector<Color> kCoinColors{
    {0.9f, 0.12f, 0.1f, 1}, {0.12f, 0.25f, 0.95f, 1}, {0.6f, 0.12f, 0.85f, 1}};

/// Remembers what the board side of the pointer saw, and the pause calls.
struct Probe : Component {
    int presses = 0;
    Vec2 lastPress;
    // One entry per call in order, true for a pause and false for a resume, so tests can compare
    // the whole sequence and catch a doubled call.
    std::vector<bool> pauses;
    void update() override {
        // The press is polled during a frame, so a pointer event shows up here after the next
        // frame has run, not at the moment it is sent.
        if (input().pointerPressed()) {
            ++presses;
            lastPress = input().pointerPosition();
        }
    }
    void onApplicationPause(bool paused) override { pauses.push_back(paused); }
    Input& input() const { return scene().input(); }
};

// Shared between a test and the scene it builds: the test sets the coin count beforehand,
// buildBoard fills in the positions, and the button's callback counts clicks.
struct Board {
    int coins = 12;
    std::vector<Vec3> coinPositions;
    int clicks = 0;
};

// The returned positions and click counter go through the Board reference, which the Drop button's
// callback keeps. The caller's Board therefore has to live as long as the button can be pressed.
void buildBoard(Scene& s, Board& board) {
    GameObject& cam = s.createObject("Main Camera");
    cam.setTag("MainCamera");
    Vec3 eye{0, 7, -7.5f};
    cam.setPosition(eye);
    // Subtracting the eye from the target gives the viewing direction, so the camera looks at a
    // point on the ground slightly towards the pusher.
    cam.setRotation(lookRotation(Vec3{0, 0, 0.8f} - eye));
    cam.addComponent<Camera>().fieldOfView = 50;

    auto box = [&](const char* name, Vec3 at, Vec3 size, Color color) {
        GameObject& o = s.createObject(name);
        o.setPosition(at);
        auto& r = o.addComponent<MeshRenderer>();
        r.mesh = MeshKind::Box;
        r.size = size;
        r.color = color;
    };
    // The ground's centre is half its height below zero, -0.2 with a height of 0.4, which puts its
    // top at y = 0. Coins and projected ground points rely on that level.
    box("Ground", {0, -0.2f, 0}, {8, 0.4f, 11}, kGround);
    // Spans z from 2.8 to 4.4. The last row of the twelve-coin grid lies at z = 0.5, which leaves
    // bare ground around z = 1.8 for the colour samples.
    box("Pusher", {0, 0.4f, 3.6f}, {7, 0.8f, 1.6f}, kPusher);

    // Cleared first, so that building again with the same Board does not append a second set of
    // positions.
    board.coinPositions.clear();
    // In the grid coin 5 has column 1 and row 1 and lies at x = -0.6, z = -1. In the packed form
    // 40 coins make a row and ten rows a layer, so coin 999 is in column 39, row 4, layer 2.
    for (int i = 0; i < board.coins; ++i) {
        // A dozen lie apart in a grid; a thousand are packed in layers.
        Vec3 at = board.coins <= 12 ? Vec3{-1.8f + 1.2f * static_cast<float>(i % 4), 0.06f,
                                           -2.5f + 1.5f * static_cast<float>(i / 4)}
                                    : Vec3{-3.5f + 0.18f * static_cast<float>(i % 40),
                                           0.06f + 0.13f * static_cast<float>(i / 400),
                                           -4.0f + 0.3f * static_cast<float>((i / 40) % 10)};
        GameObject& coin = s.createObject("Coin");
        coin.setPosition(at);
        auto& r = coin.addComponent<MeshRenderer>();
        r.mesh = MeshKind::Coin;
        r.size = {0.95f, 0.12f, 0.95f};
        r.color = kCoinColors[static_cast<std::size_t>(i) % kCoinColors.size()];
        r.detail = r.color;
        // Half the coin's thickness of 0.12 is added to its centre, so the stored point is on the
        // top face, the one the camera looks down on. Pixel tests project this point.
        board.coinPositions.push_back(at + Vec3{0, 0.06f, 0});
    }

    GameObject& title = s.createObject("Title");
    auto& label = title.addComponent<Label>();
    label.rect = {0, 40, 1080, 140};
    label.text = "Test board";
    label.fontSize = 72;

    GameObject& button = s.createObject("Drop");
    auto& b = button.addComponent<Button>();
    b.rect = {340, 1640, 400, 160};
    b.text = "Drop";
    b.color = {0.95f, 0.75f, 0.2f, 1};
    // Fires on a completed click. The button's middle is {540, 1720} in canvas units, the point
    // that tests press.
    b.onClick = [&board] { ++board.clicks; };

    s.createObject("Probe").addComponent<Probe>();
}

class WindowTest : public ::testing::Test {
  protected:
    // Runs once before the fixture's first test, so the drivers are chosen before a window is
    // opened. The final 0 passed to setenv keeps a value that is already set, which lets the
    // caller pick another driver.
    static void SetUpTestSuite() {
        // Without an X server the offscreen driver gives the same OpenGL through EGL.
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }

    /// Opens a window on a scene; false (with `skipReason`) when no OpenGL context can be made here.
    bool open(std::function<void(Scene&)> build, WindowOptions options = {}, int width = 360,
              int height = 640) {
        // The options are a copy, so the caller's own stay as they were and can be passed to a
        // second open. Size and resizing are overwritten here, whatever the caller put in them.
        options.width = width;
        options.height = height;
        options.resizable = false;
        window_.reset();  // it refers to the engine
        // Replaces the engine of an earlier open in the same test, so scene and component pointers
        // from before are invalid afterwards.
        engine_ = std::make_unique<Engine>(Services{.log = &log_, .app = &app_, .rating = &rating_},
                                           std::vector<SceneEntry>{{"test", std::move(build)}});
        window_ = std::make_unique<GameWindow>(*engine_, options);
        auto result = window_->open();
        if (result != GameWindow::OpenResult::Ok) {
            skipReason_ = "no OpenGL window here: " + window_->error();
            return false;
        }
        engine_->openScene(0);
        return true;
    }

    // A failed ASSERT returns from this helper alone; the calling test records the failure and
    // goes on. Use window_->frame directly where a false result is expected, as on closing.
    void frames(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(window_->frame(1.0f / 60.0f));
    }

    // Dereferences without a check, so it needs an open scene that buildBoard has filled.
    Probe& probe() { return *engine_->scene()->findComponent<Probe>(); }

    // Declaration order matters here: members are destroyed in reverse, so the window goes before
    // the engine it refers to, and both go before the services the engine was given.
    CapturingLog log_;
    LocalApplication app_{log_};
    RecordingRatingPrompt rating_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<GameWindow> window_;
    std::string skipReason_;
};

// Has to be a macro, because GTEST_SKIP returns from the function it stands in and that must be
// the test body. It is variadic because commas inside a lambda's braces would otherwise split it
// into several macro arguments.
#define OPEN_OR_SKIP(...)                                    \
    do {                                                     \
        if (!open(__VA_ARGS__)) GTEST_SKIP() << skipReason_; \
    } while (0)

/// Mean colour of a small square around a pixel.
GameWindow::Pixel around(const GameWindow::Picture& p, Vec3 screen) {
    // Averages 5 by 5, or 25 pixels, so a single edge or highlight pixel does not decide a check.
    // The depth in screen.z is not used, and the division drops the fraction.
    int r = 0, g = 0, b = 0, n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            auto px = p.at(static_cast<int>(screen.x) + dx, static_cast<int>(screen.y) + dy);
            r += px.r, g += px.g, b += px.b, ++n;
        }
    return {r / n, g / n, b / n, 255};
}

TEST_F(WindowTest, ScreenshotShowsTheGroundAndEachCoinWhereTheCameraPutsThem) {
    Board board;
    OPEN_OR_SKIP([&](Scene& s) { buildBoard(s, board); });
    frames(10);
    EXPECT_EQ(engine_->screen().width, window_->drawableWidth());

    // COINPUSHER_TEST_OUTPUT keeps the picture for a person to look at.
    const char* keep = std::getenv("COINPUSHER_TEST_OUTPUT");
    // The process id in the folder name keeps test runs going on at the same time from writing to
    // each other's picture.
    auto dir = keep ? std::filesystem::path(keep)
                    : std::filesystem::temp_directory_path() / ("cp_render_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto png = dir / "board.png";
    const Status written = window_->saveScreenshot(png);
    ASSERT_TRUE(written) << written.message();
    ASSERT_TRUE(std::filesystem::exists(png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    GameWindow::Picture picture = window_->capture();
    ASSERT_EQ(picture.width, window_->drawableWidth());
    int distinct = 0;
    std::vector<bool> seen(4096);
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        // Keeps the top four bits of each channel, giving 4096 possible keys. Bytes 160, 31 and
        // 255 become 10, 1 and 15, hence key 2591. Small shading differences fall into one key and
        // do not inflate the count.
        int key = (picture.rgba[i] >> 4) << 8 | (picture.rgba[i + 1] >> 4) << 4 | (picture.rgba[i + 2] >> 4);
        if (!seen[key]) seen[key] = true, ++distinct;
    }
    EXPECT_GT(distinct, 20) << "the picture is nearly one colour";

    const Camera& camera = *Camera::main(*engine_->scene());
    const Screen& screen = engine_->screen();
    // Bare ground between the coins and the pusher.
    auto ground = around(picture, camera.worldToScreenPoint({0, 0, 1.8f}, screen));
    // Unlit, the ground colour is about 64, 158 and 77 in bytes. A margin of 20 tests for green
    // while leaving room for lighting to change the exact values.
    EXPECT_GT(ground.g, ground.r + 20);
    EXPECT_GT(ground.g, ground.b + 20);

    for (std::size_t i = 0; i < board.coinPositions.size(); ++i) {
        Vec3 at = camera.worldToScreenPoint(board.coinPositions[i], screen);
        // A point behind the camera would also project to some pixel, so the depth is checked
        // before that pixel is read.
        ASSERT_GT(at.z, 0);
        auto px = around(picture, at);
        const Color& c = kCoinColors[i % kCoinColors.size()];
        SCOPED_TRACE("coin " + std::to_string(i) + " at " + std::to_string(at.x) + "," +
                     std::to_string(at.y) + " reads " + std::to_string(px.r) + "," + std::to_string(px.g) +
                     "," + std::to_string(px.b));
        // Red coins take the first branch. Blue and purple both have more blue than red, and
        // purple has a good deal of red too, so those are compared with green alone.
        if (c.r > c.b) {
            EXPECT_GT(px.r, px.g + 30);
            EXPECT_GT(px.r, px.b + 30);
        } else {
            EXPECT_GT(px.b, px.g + 30);
        }
    }
    if (!keep) std::filesystem::remove_all(dir);
}

TEST_F(WindowTest, DrawCallsDoNotGrowWithThePieces) {
    // Returns a bool and leaves the skipping to the test, since GTEST_SKIP inside the lambda would
    // not end the test.
    auto drawCallsWith = [&](int coins, FrameStats& stats) {
        Board board;
        board.coins = coins;
        if (!open([&](Scene& s) { buildBoard(s, board); })) return false;
        frames(2);
        stats = window_->lastFrame();
        window_.reset();
        return true;
    };
    FrameStats few, many;
    if (!drawCallsWith(10, few)) GTEST_SKIP() << skipReason_;
    if (!drawCallsWith(1000, many)) GTEST_SKIP() << skipReason_;
    // The ground and the pusher count as pieces as well, so 10 coins give 12 and 1000 give 1002.
    EXPECT_EQ(few.pieces, 12);
    EXPECT_EQ(many.pieces, 1002);
    // Rules out the trivial case in which both runs draw nothing and their counts match at zero.
    EXPECT_GT(few.sceneDrawCalls, 0);
    EXPECT_GT(few.guiDrawCalls, 0);
    EXPECT_EQ(many.sceneDrawCalls, few.sceneDrawCalls);
    EXPECT_EQ(many.drawCalls, few.drawCalls);
}

TEST_F(WindowTest, PressesGoToTheWidgetUnderThemOrElseToTheBoard) {
    Board board;
    OPEN_OR_SKIP([&](Scene& s) {
        buildBoard(s, board);
        // A panel image that stops presses, and a label that lets them through.
        GameObject& panel = s.createObject("Panel");
        panel.addComponent<Image>().rect = {0, 1200, 300, 300};
        GameObject& hint = s.createObject("Hint");
        auto& text = hint.addComponent<Label>();
        text.rect = {600, 1200, 400, 300};
        text.text = "Tap here";
    });
    frames(1);
    const CanvasMapping& m = window_->gui().mapping();
    // Points are in canvas units and are mapped to window pixels when sent. Expected clicks are
    // those of the Drop button; expected board presses are those the Probe sees.
    struct Case {
        const char* what;
        Vec2 down, up;
        int clicks, boardPresses;
    } cases[] = {
        {"button", {540, 1720}, {540, 1720}, 1, 0},
        {"button, released elsewhere", {540, 1720}, {540, 900}, 0, 0},
        {"board", {540, 700}, {540, 700}, 0, 1},
        {"label over the board", {800, 1350}, {800, 1350}, 0, 1},
        {"panel image", {150, 1350}, {150, 1350}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.clicks = 0;
        probe().presses = 0;
        // Press and release both arrive before one frame, and the board must still see that press
        // once.
        window_->pointerDown(m.toPixel(c.down));
        window_->pointerUp(m.toPixel(c.up));
        frames(1);
        EXPECT_EQ(board.clicks, c.clicks);
        EXPECT_EQ(probe().presses, c.boardPresses);
        if (c.boardPresses) {
            // The board side gets positions in window pixels, so the expected value is the mapped
            // point and not the canvas one.
            EXPECT_NEAR(probe().lastPress.x, m.toPixel(c.down).x, 0.01f);
            EXPECT_NEAR(probe().lastPress.y, m.toPixel(c.down).y, 0.01f);
        }
    }
    // The canvas helper reaches the same button.
    board.clicks = 0;
    window_->tapCanvas({540, 1720});
    // No frame runs in between: the button's callback has been called by the time the tap returns.
    EXPECT_EQ(board.clicks, 1);
}

TEST_F(WindowTest, InALandscapeWindowAPressLandsWhereTheControlIsDrawn) {
    Board board;
    bool covered = false;
    OPEN_OR_SKIP(
        [&](Scene& s) {
            buildBoard(s, board);
            // A corner control of the bottom row, and one that an open panel drawn before it covers.
            auto& corner = s.createObject("Corner").addComponent<Button>();
            corner.rect = {815, 1790, 250, 110};
            corner.color = {0.9f, 0.1f, 0.1f, 1};
            // Adds 10 where the Drop button adds 1, so the total shows which of the two was hit.
            corner.onClick = [&board] { board.clicks += 10; };
            // Covers x from 40 to 1040 and y from 370 to 1770, and so the whole of the Under
            // button, although that button is created later.
            s.createObject("Sheet").addComponent<Image>().rect = {40, 370, 1000, 1400};
            auto& under = s.createObject("Under").addComponent<Button>();
            under.rect = {390, 1500, 300, 90};
            under.onClick = [&covered] { covered = true; };
        },
        {}, 1280, 720);
    frames(2);
    Scene& scene = *engine_->scene();
    const auto box = window_->gui().boxOf(scene, *scene.findByName("Corner")->getComponent<Button>());
    ASSERT_TRUE(box);
    // In the window's corner, not where the letterboxed canvas would have it.
    EXPECT_GT(box->x + box->w, 1280 * 0.95f);
    EXPECT_GT(box->y + box->h, 720 * 0.95f);
    const Vec2 centre{box->x + box->w / 2, box->y + box->h / 2};
    const auto px = window_->capture().at(static_cast<int>(centre.x), static_cast<int>(centre.y));
    EXPECT_GT(px.r, 150);
    EXPECT_LT(px.g, 90);
    window_->tap(centre);
    frames(1);
    EXPECT_EQ(board.clicks, 10);
    // This is the middle of the corner button's rect put through the plain mapping. The button is
    // drawn elsewhere in this window, so the count must stay at 10.
    window_->tap(window_->gui().mapping().toPixel({815 + 125, 1790 + 55}));
    frames(1);
    EXPECT_EQ(board.clicks, 10);
    // Tapping by canvas point finds the control where it is drawn, and the board where nothing is.
    window_->tapCanvas({815 + 125, 1790 + 55});
    frames(1);
    EXPECT_EQ(board.clicks, 20);

    // Under the open panel the control is neither shown nor pressed; closed, it is both.
    EXPECT_FALSE(window_->gui().boxOf(scene, *scene.findByName("Under")->getComponent<Button>()));
    // No frame is needed before asking again: the next boxOf already answers from the changed
    // scene.
    scene.findByName("Sheet")->setActive(false);
    const auto freed = window_->gui().boxOf(scene, *scene.findByName("Under")->getComponent<Button>());
    ASSERT_TRUE(freed);
    window_->tap({freed->x + freed->w / 2, freed->y + freed->h / 2});
    frames(1);
    EXPECT_TRUE(covered);
    probe().presses = 0;
    window_->tapCanvas({540, 300});
    frames(1);
    EXPECT_EQ(probe().presses, 1);
    EXPECT_NEAR(probe().lastPress.x, window_->gui().mapping().toPixel({540, 300}).x, 0.01f);
}

TEST_F(WindowTest, ImagesDrawTheirShapeInTheirColour) {
    Board board;
    // Declared before the window is opened, because the scene builder and the pixel checks both
    // walk the same table.
    const struct Case {
        ImageShape shape;
        Rect rect;
        Vec2 inside;       // a canvas point in the shape's own colour
        bool cornerShows;  // whether the box's corner is covered too
    } cases[] = {
        {ImageShape::Tile, {60, 700, 300, 300}, {210, 850}, true},
        {ImageShape::Coin, {390, 700, 300, 300}, {540 + 0.55f * 150, 850}, false},
        {ImageShape::Gem, {720, 700, 300, 300}, {870, 850 + 0.3f * 150}, false},
    };
    OPEN_OR_SKIP([&](Scene& s) {
        buildBoard(s, board);
        for (const Case& c : cases) {
            auto& image = s.createObject("Shape").addComponent<Image>();
            image.rect = c.rect;
            image.shape = c.shape;
            image.color = {0.9f, 0.1f, 0.1f, 1};
        }
    });
    frames(2);
    const GameWindow::Picture picture = window_->capture();
    const CanvasMapping& m = window_->gui().mapping();
    const auto red = [&](Vec2 canvas) {
        const Vec2 p = m.toPixel(canvas);
        const auto px = picture.at(static_cast<int>(p.x), static_cast<int>(p.y));
        // The image colour is about 230, 26 and 26 in bytes; the limits leave room for blending
        // without accepting the board's other colours as red.
        return px.r > 150 && px.g < 90 && px.b < 90;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        EXPECT_TRUE(red(c.inside));
        // Samples a tenth of the way in from the top left. For the coin that is {420, 730}, about
        // 170 units from its centre and so outside its radius of 150, while the tile fills that
        // point.
        EXPECT_EQ(red({c.rect.x + 0.1f * c.rect.w, c.rect.y + 0.1f * c.rect.h}), c.cornerShows);
    }
}

TEST_F(WindowTest, DraggingTheSliderSetsItsValueAndNotTheBoard) {
    Board board;
    Slider* slider = nullptr;
    std::vector<float> reported;
    OPEN_OR_SKIP([&](Scene& s) {
        buildBoard(s, board);
        // The scene owns the component; this pointer is good until the window and engine are
        // replaced or the scene goes.
        slider = &s.createObject("Volume").addComponent<Slider>();
        slider->rect = {100, 1000, 880, 80};
        slider->value = 1;
        slider->onValueChanged = [&](float v) { reported.push_back(v); };
    });
    frames(1);
    const CanvasMapping& m = window_->gui().mapping();
    probe().presses = 0;
    // The track starts at 100 and is 880 wide, so a quarter is at x = 320. The slider starts at 1,
    // which makes this press a real change, and it takes effect without a frame.
    window_->pointerDown(m.toPixel({100 + 0.25f * 880, 1040}));
    EXPECT_NEAR(slider->value, 0.25f, 0.01f);
    // The point at y = 1200 is below the slider, which ends at 1080. The drag must go on following
    // x once it has begun.
    window_->pointerMove(m.toPixel({100 + 0.75f * 880, 1200}));
    EXPECT_NEAR(slider->value, 0.75f, 0.01f);
    window_->pointerMove(m.toPixel({2000, 1200}));
    window_->pointerUp(m.toPixel({2000, 1200}));
    frames(1);
    EXPECT_EQ(slider->value, 1.0f) << "dragged past its end it stays at its maximum";
    // One report each for the press and the two moves. The release is at the place of the last
    // move and adds none.
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(probe().presses, 0);
}

TEST_F(WindowTest, ScreenshotRunWritesThePictureAndSavesAsOnClose) {
    Board board;
    const auto png =
        std::filesystem::temp_directory_path() / ("cp_render_run_" + std::to_string(::getpid()) + ".png");
    WindowOptions options;
    options.screenshotPath = png;
    options.screenshotSeconds = 0.25f;
    OPEN_OR_SKIP([&](Scene& s) { buildBoard(s, board); }, options);
    EXPECT_EQ(window_->run(), kWindowOk);
    // An exact count is possible because the run advances by fixed steps and not by the clock:
    // 0.25 times 60 is 15.
    EXPECT_EQ(engine_->time().frameCount, 15u) << "a quarter second on 1/60 s frames";
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    // The single true is the pause call made on closing, the same one the game gets when it goes
    // to the background.
    EXPECT_EQ(probe().pauses, std::vector<bool>{true});
    std::filesystem::remove(png);

    WindowOptions bad;
    // The folder does not exist, so writing fails and the result has to come back through run's
    // return value.
    bad.screenshotPath = "/nonexistent-folder/shot.png";
    bad.screenshotSeconds = 0;
    OPEN_OR_SKIP([&](Scene& s) { buildBoard(s, board); }, bad);
    EXPECT_EQ(window_->run(), kWindowFailed);
}

TEST_F(WindowTest, RatingDialogTakesPressesAndAnswers) {
    Board board;
    OPEN_OR_SKIP([&](Scene& s) { buildBoard(s, board); });
    rating_.setVisible(true);
    // An auto-sized ImGui window settles its size and place over its first frames.
    frames(3);
    const auto rate = window_->gui().rateNowRect();
    // A width above zero shows that the dialog has been laid out, so the tap on its centre below
    // has something to hit.
    ASSERT_GT(rate.w, 0);
    // A press beside the dialog does not reach the board while it is shown.
    probe().presses = 0;
    window_->tapCanvas({540, 300});
    frames(1);
    EXPECT_EQ(probe().presses, 0);
    window_->tap(rate.center());
    // ImGui sees the release of the earlier press, this press and its release on frames of their own.
    frames(3);
    EXPECT_EQ(rating_.answers(), std::vector<bool>{true});
    EXPECT_FALSE(rating_.visible());
}

TEST_F(WindowTest, VibrationShakesTheCamera) {
    Board board;
    OPEN_OR_SKIP([&](Scene& s) { buildBoard(s, board); });
    frames(1);
    EXPECT_FALSE(window_->renderer().shaking());
    // The request is made on the application service, and the window picks it up in its next
    // frame.
    app_.vibrate();
    frames(1);
    EXPECT_TRUE(window_->renderer().shaking());
    // Twenty frames are a third of a second, by which time the shake must have ended by itself.
    frames(20);
    EXPECT_FALSE(window_->renderer().shaking());
}

TEST_F(WindowTest, LosingTheForegroundPausesOnceAndClosingSavesFirst) {
    Board board;
    OPEN_OR_SKIP([&](Scene& s) { buildBoard(s, board); });
    frames(1);
    window_->setFocused(false);
    // Losing focus and being minimized arrive as two events but must lead to one pause; undoing
    // both must likewise give one resume.
    window_->setMinimized(true);
    frames(1);
    EXPECT_TRUE(window_->paused());
    const auto frozen = engine_->time().frameCount;
    // While paused, frame still returns true, so the window loop goes on although the engine's
    // frame count stands still.
    frames(3);
    EXPECT_EQ(engine_->time().frameCount, frozen) << "the game must stand still in the background";
    window_->setMinimized(false);
    window_->setFocused(true);
    frames(1);
    EXPECT_FALSE(window_->paused());
    EXPECT_EQ(probe().pauses, (std::vector<bool>{true, false}));

    window_->closeRequested();
    // Called directly because a closing window returns false here. The engine outlives this, so
    // the Probe can still be read for the last pause.
    EXPECT_FALSE(window_->frame(1.0f / 60.0f));
    EXPECT_EQ(probe().pauses, (std::vector<bool>{true, false, true}));
}

TEST_F(WindowTest, WithoutItsFontTheGuiUsesImGuisOwnAndSaysSo) {
    Board board;
    WindowOptions options;
    options.fontPath = "/nonexistent/font.ttf";
    OPEN_OR_SKIP([&](Scene& s) { buildBoard(s, board); }, options);
    EXPECT_TRUE(log_.contains("not found; using ImGui's built-in font"));
    frames(2);
    EXPECT_GT(window_->lastFrame().guiDrawCalls, 0);
    window_->tapCanvas({540, 1720});
    EXPECT_EQ(board.clicks, 1);
}

TEST_F(WindowTest, BelowScaleOneTheBoardShowsSofterAndTheGuiStaysSharp) {
    Board board;
    WindowOptions options;
    options.viewScale = 0.75f;
    OPEN_OR_SKIP(
        [&](Scene& s) {
            buildBoard(s, board);
            // A coin drawn as a picture in a clear widget over the sky: drawn with the GUI.
            auto& icon = s.createObject("Icon").addComponent<MeshIcon>();
            icon.rect = {700, 200, 300, 300};
            icon.color = {0, 0, 0, 0};
            icon.mesh = MeshKind::Coin;
            icon.detail = {1, 1, 1, 1};
        },
        options);
    frames(10);
    EXPECT_EQ(window_->lastFrame().viewScale, 0.75f);
    // Three quarters of the 360 by 640 window: 270 by 480.
    EXPECT_EQ(window_->lastFrame().viewWidth, 270);
    EXPECT_EQ(window_->lastFrame().viewHeight, 480);
    const GameWindow::Picture scaled = window_->capture();
    ASSERT_EQ(scaled.width, 360);

    // The board is there, scaled up over the whole window: the ground and every coin where the
    // camera puts them.
    const Camera& camera = *Camera::main(*engine_->scene());
    const Screen& screen = engine_->screen();
    auto ground = around(scaled, camera.worldToScreenPoint({0, 0, 1.8f}, screen));
    EXPECT_GT(ground.g, ground.r + 20);
    for (std::size_t i = 0; i < board.coinPositions.size(); ++i) {
        auto px = around(scaled, camera.worldToScreenPoint(board.coinPositions[i], screen));
        const Color& c = kCoinColors[i % kCoinColors.size()];
        SCOPED_TRACE("coin " + std::to_string(i));
        if (c.r > c.b)
            EXPECT_GT(px.r, px.g + 30);
        else
            EXPECT_GT(px.b, px.g + 30);
    }

    // The same frame at full resolution: the 3D view differs; the button with its text, and the
    // icon's coin over the even sky, do not.
    window_->renderer().setViewScale(1);
    // A capture draws the picture anew with the current scale and does not step the game, so any
    // difference from the first picture comes from the scale alone.
    const GameWindow::Picture full = window_->capture();
    const CanvasMapping& m = window_->gui().mapping();
    // The button's area is taken in by 30 units on each side, to {370, 1670} up to {710, 1770}, so
    // its edges against the 3D view are not compared.
    const Vec2 low = m.toPixel({340 + 30, 1640 + 30}), high = m.toPixel({740 - 30, 1800 - 30});
    const Vec2 iconLow = m.toPixel({760, 260}), iconHigh = m.toPixel({940, 440});
    int differentInIcon = 0, iconShades = 0;
    std::vector<bool> iconSeen(4096);
    for (int y = static_cast<int>(iconLow.y); y < static_cast<int>(iconHigh.y); ++y)
        for (int x = static_cast<int>(iconLow.x); x < static_cast<int>(iconHigh.x); ++x) {
            const auto a = full.at(x, y), b = scaled.at(x, y);
            differentInIcon += a.r == b.r && a.g == b.g && a.b == b.b ? 0 : 1;
            const int key = (a.r >> 4) << 8 | (a.g >> 4) << 4 | (a.b >> 4);
            if (!iconSeen[static_cast<std::size_t>(key)])
                iconSeen[static_cast<std::size_t>(key)] = true, ++iconShades;
        }
    EXPECT_EQ(differentInIcon, 0) << "the icon was drawn at the view's scale";
    // Two empty areas would match as well, so this makes sure that there is a shaded coin in the
    // compared region.
    EXPECT_GT(iconShades, 5) << "no coin in the icon";
    int differentInButton = 0, differentElsewhere = 0;
    std::vector<bool> seen(4096);
    int shades = 0;
    for (int y = 0; y < full.height; ++y)
        for (int x = 0; x < full.width; ++x) {
            const auto a = full.at(x, y), b = scaled.at(x, y);
            const bool same = a.r == b.r && a.g == b.g && a.b == b.b;
            const bool inButton = x >= low.x && x < high.x && y >= low.y && y < high.y;
            if (inButton) {
                differentInButton += same ? 0 : 1;
                const int key = (a.r >> 4) << 8 | (a.g >> 4) << 4 | (a.b >> 4);
                if (!seen[static_cast<std::size_t>(key)])
                    seen[static_cast<std::size_t>(key)] = true, ++shades;
            } else {
                differentElsewhere += same ? 0 : 1;
            }
        }
    EXPECT_EQ(differentInButton, 0) << "the GUI was drawn at the view's scale";
    EXPECT_GT(shades, 3) << "no text on the button";
    // The counterpart to the equal button: without it the test would pass if the scale had no
    // effect at all.
    EXPECT_GT(differentElsewhere, 1000) << "the 3D view was not drawn at its scale";
}

TEST_F(WindowTest, BelowScaleOneTheStretchLeavesOutTheGuisOpaqueFillsWhileThereAreAny) {
    Board board;
    WindowOptions options;
    options.viewScale = 0.75f;
    OPEN_OR_SKIP([&](Scene& s) { buildBoard(s, board); }, options);
    frames(2);
    ASSERT_FALSE(window_->gui().coveredBlocks().empty()) << "the button's fill hides part of the view";
    // A window with a rectangle left out needs several blocks to cover the rest, while a single
    // block is the whole window.
    EXPECT_GT(window_->renderer().stats().stretchBlocks, 1) << "the stretch leaves the button out";
    // The button goes, and the stretch covers the whole window again.
    engine_->scene()->findComponent<Button>()->enabled = false;
    frames(1);
    EXPECT_TRUE(window_->gui().coveredBlocks().empty());
    EXPECT_EQ(window_->renderer().stats().stretchBlocks, 1);
}

TEST_F(WindowTest, AFixedPictureKeepsItsScaleWhereTheGovernorWouldRun) {
    Board board;
    WindowOptions options;
    options.autoViewScale = true;
    options.viewScale = 0.6f;
    OPEN_OR_SKIP([&](Scene& s) { buildBoard(s, board); }, options);
    // Real-time play starts at full resolution and lets the governor choose.
    EXPECT_TRUE(window_->governsViewScale());
    // The requested 0.6 is not taken as a starting point while the governor is in charge.
    EXPECT_EQ(window_->renderer().viewScale(), 1.0f);
    EXPECT_EQ(window_->viewScaleGovernor().floor(),
              viewScaleFloor(window_->drawableWidth(), window_->drawableHeight()));
    // Setting a path is enough to switch to a fixed picture; run is not called, so no file is
    // written.
    options.screenshotPath = "unused.png";
    OPEN_OR_SKIP([&](Scene& s) { buildBoard(s, board); }, options);
    EXPECT_FALSE(window_->governsViewScale());
    EXPECT_EQ(window_->renderer().viewScale(), 0.6f);
}

TEST(WindowNoDisplay, ReportsNoDisplayInsteadOfAnInvisibleWindow) {
    // SDL falls back to its offscreen driver by itself; unless asked for, that counts as no display.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // Copied into strings before the variables are removed, since the pointers from getenv may not
    // survive that. The null check matters because a std::string must not be built from a null
    // pointer.
    std::string driver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    CapturingLog log;
    Engine engine(Services{.log = &log}, {});
    {
        // The inner scope destroys the window before the display variables are put back for the
        // tests that follow.
        GameWindow window(engine, {});
        EXPECT_EQ(window.open(), GameWindow::OpenResult::NoDisplay);
        EXPECT_FALSE(window.error().empty());
    }
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!driver.empty()) setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}

TEST_F(WindowTest, MeshIconsWorldTextsAndTheShadowFlagShowInThePicture) {
    Board board;
    // Without coins, the ground and the blocks' shadows on it are left open to view.
    board.coins = 0;
    OPEN_OR_SKIP([&](Scene& s) {
        buildBoard(s, board);
        // A coin drawn as a picture in a clear widget over the dark sky at the top of the canvas.
        GameObject& icon = s.createObject("Icon");
        auto& mi = icon.addComponent<MeshIcon>();
        mi.rect = {700, 200, 300, 300};
        mi.color = {0, 0, 0, 0};
        mi.mesh = MeshKind::Coin;
        mi.detail = {1, 1, 1, 1};
        // A payout number over the ground.
        GameObject& text = s.createObject("Payout");
        text.setPosition({0, 0.3f, 0});
        auto& wt = text.addComponent<WorldText>();
        wt.text = "+8";
        wt.color = {1, 0.85f, 0.2f, 1};
        wt.fontSize = 120;
        // A block over a patch of ground that takes no shadows, and one over a patch that does.
        for (float x : {-2.0f, 2.0f}) {
            // The two blocks mirror each other about x = 0 and float at the same height, so the
            // halves differ in the patch and not in what casts the shadow.
            GameObject& block = s.createObject("Block");
            block.setPosition({x, 1.6f, -1.5f});
            auto& r = block.addComponent<MeshRenderer>();
            r.size = {1.2f, 0.3f, 1.2f};
            r.color = {0.5f, 0.5f, 0.5f, 1};
        }
        GameObject& patch = s.createObject("NoShadows");
        patch.setPosition({-2.0f, 0.01f, 0});
        auto& pr = patch.addComponent<MeshRenderer>();
        // Reaches from x = -3.995 to -0.005, covering one half of the ground and stopping just
        // short of the middle. It has the ground's colour, so the shadow flag is what sets it
        // apart.
        pr.size = {3.99f, 0.02f, 10.0f};
        pr.color = kGround;
        pr.receivesShadow = false;
    });
    frames(5);
    GameWindow::Picture picture = window_->capture();
    const CanvasMapping& m = window_->gui().mapping();

    // The icon's centre shows the gold-coloured coin, not the sky.
    Vec2 c = m.toPixel({850, 350});
    auto px = around(picture, {c.x, c.y, 1});
    // Taken 60 units below the icon, which ends at y = 500, so this is the background without the
    // coin.
    auto sky = around(picture, {m.toPixel({850, 560}).x, m.toPixel({850, 560}).y, 1});
    EXPECT_GT(std::abs(px.r - sky.r) + std::abs(px.g - sky.g) + std::abs(px.b - sky.b), 90)
        << "icon " << px.r << "," << px.g << "," << px.b << " sky " << sky.r << "," << sky.g << "," << sky.b;

    // The payout's yellow text at the point's projection.
    const Camera& camera = *Camera::main(*engine_->scene());
    Vec3 at = camera.worldToScreenPoint({0, 0.3f, 0}, engine_->screen());
    int yellow = 0;
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -20; dx <= 20; ++dx) {
            auto p = picture.at(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy);
            // The text colour is about 255, 217 and 51 in bytes. The limits are loose enough for
            // smoothed glyph edges, and 21 of the 1025 pixels searched are enough.
            if (p.r > 200 && p.g > 160 && p.b < 110) ++yellow;
        }
    EXPECT_GT(yellow, 20) << "no payout text at " << at.x << "," << at.y;

    // Shadowed ground is a dark green; a block is grey. The half of the board under the patch that
    // takes no shadows has none of that dark green, the other half has the block's shadow.
    const int half = picture.width / 2;
    auto darkGreen = [&](int x0, int x1) {
        int n = 0;
        // Starts a quarter of the way down, leaving the top of the picture out of the count.
        for (int y = picture.height / 4; y < picture.height; ++y)
            for (int x = x0; x < x1; ++x) {
                auto p = picture.at(x, y);
                if (p.g > p.r + 20 && p.g > p.b + 20 && p.g < 140) ++n;
            }
        return n;
    };
    // The half with fewer dark pixels is taken as the one under the patch, so the test does not
    // depend on which side of the picture negative x appears.
    const int flagged = darkGreen(0, half) < darkGreen(half, picture.width) ? darkGreen(0, half)
                                                                            : darkGreen(half, picture.width);
    const int shadowed = darkGreen(0, half) < darkGreen(half, picture.width) ? darkGreen(half, picture.width)
                                                                             : darkGreen(0, half);
    EXPECT_GT(shadowed, 200) << "no shadow of the block on the ground";
    // Integer division: with 201 shadowed pixels the patch side must have fewer than 20, which
    // allows for a few stray pixels at edges.
    EXPECT_LT(flagged, shadowed / 10) << "the patch that takes no shadows shows one";
}

}  // namespace
}  // namespace cp
