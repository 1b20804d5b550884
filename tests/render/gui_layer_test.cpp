// The GUI layer in a real window (Xvfb or SDL's offscreen driver): the pixels it reports as covered by
// opaque fills, and drawing order kept while opaque fills are drawn apart from blended shapes.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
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
#include "render/gui_layer.hpp"
#include "render/window.hpp"
#include "testing/doubles.hpp"

namespace cp {
namespace {

// Draws one small scene of known rectangles and colours in a 360 × 640 window and judges it by the
// pixels read back. A test calls open() first, since the fixture's other helpers use the engine
// and window it makes. Two tests look at captured pictures of this layout; the last puts a wall
// before the camera and reads the framebuffer straight after the renderer has drawn. The expected
// colours are worked out from these constants, so a change here needs new numbers in the tests.
constexpr Color kRed{0.9f, 0.2f, 0.1f, 1};
constexpr Color kGreen{0.2f, 0.8f, 0.3f, 1};
constexpr Color kVeil{0.1f, 0.3f, 0.9f, 0.5f};

// On the 1080 × 1920 canvas; a 360 × 640 window shows it at a third.
constexpr Rect kOpaque{60, 300, 480, 240};
constexpr Rect kVeilRect{300, 360, 480, 120};  // over the opaque button's right half
constexpr Rect kStamp{600, 380, 180, 90};      // opaque, drawn after the veil and over it
constexpr Rect kLater{60, 900, 480, 240};      // opaque, drawn after the veil but apart from it
constexpr Rect kTranslucent{600, 900, 420, 240};
constexpr Rect kDimmed{60, 1300, 480, 240};
constexpr Rect kTile{600, 1300, 420, 420};

// Creation order is drawing order here: the veil has to come after "Opaque" and before "Stamp" and
// "Later", or the order test proves nothing.
void buildLayout(Scene& s) {
    s.createObject("Camera").addComponent<Camera>();
    auto button = [&s](const char* name, Rect rect, Color color, bool dimmed) {
        Button& b = s.createObject(name).addComponent<Button>();
        b.rect = rect;
        b.color = color;
        b.dimmed = dimmed;
    };
    // The return type is spelled out because a plain lambda would deduce GameObject by value; the
    // reference lets the caller switch the object off.
    auto image = [&s](const char* name, Rect rect, Color color) -> GameObject& {
        GameObject& o = s.createObject(name);
        Image& i = o.addComponent<Image>();
        i.rect = rect;
        i.color = color;
        return o;
    };
    button("Opaque", kOpaque, kRed, false);
    image("Veil", kVeilRect, kVeil);
    image("Stamp", kStamp, kGreen);
    button("Later", kLater, kGreen, false);
    button("Translucent", kTranslucent, {0.9f, 0.9f, 0.2f, 0.5f}, false);
    button("Dimmed", kDimmed, kRed, true);
    image("Tile", kTile, kGreen);
    // Opaque and as large as the canvas: if inactive widgets counted, this one would cover every
    // pixel.
    image("Hidden", {0, 0, 1080, 1920}, kRed).setActive(false);
}

class GuiLayerTest : public ::testing::Test {
  protected:
    // Runs once, before any window is opened, as SDL picks its drivers when it starts. The last
    // argument 0 keeps a driver already set in the environment.
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }

    // Returns false instead of skipping, because GTEST_SKIP leaves only the function it stands in;
    // the test itself has to skip, with skipReason_ as the message.
    bool open() {
        WindowOptions options;
        options.width = 360;
        options.height = 640;
        options.resizable = false;
        options.sound = false;
        engine_ = std::make_unique<Engine>(Services{.log = &log_, .app = &app_, .rating = &rating_},
                                           std::vector<SceneEntry>{{"gui", buildLayout}});
        window_ = std::make_unique<GameWindow>(*engine_, options);
        if (window_->open() != GameWindow::OpenResult::Ok) {
            skipReason_ = "no OpenGL window here: " + window_->error();
            return false;
        }
        engine_->openScene(0);
        for (int i = 0; i < 3; ++i)
            if (!window_->frame(1.0f / 60)) return false;
        return true;
    }

    // Only the camera's background changes between two calls, so pictures taken over different
    // colours differ just where the background shows through.
    GameWindow::Picture captureOver(Color background) {
        engine_->scene()->findComponent<Camera>()->background = background;
        return window_->capture();
    }

    // The window has the canvas's shape, so the centre column serves for widgets at the sides too:
    // kOpaque comes out at 20,100 and 160 × 80 pixels.
    CanvasMapping::PixelBox box(const Rect& r) const {
        return window_->gui().mapping().place(r, CanvasMapping::Column::Centre);
    }

    // Order matters: app_ is built from log_, the engine holds pointers to these three, and the
    // window works on the engine. Members are destroyed last to first, so the window goes before
    // what it uses.
    CapturingLog log_;
    LocalApplication app_{log_};
    RecordingRatingPrompt rating_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<GameWindow> window_;
    std::string skipReason_;
};

// Exact on purpose: a difference of one step already means some background came through.
bool samePixel(const GameWindow::Pixel& a, const GameWindow::Pixel& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The whole block must fit, though edges may touch; a block straddling a fill's edge belongs to no
// fill.
bool inside(const PixelBlock& block, const CanvasMapping::PixelBox& box) {
    return block.x >= box.x && block.y >= box.y && block.x + block.w <= box.x + box.w &&
           block.y + block.h <= box.y + box.h;
}

TEST_F(GuiLayerTest, CoveredBlocksAreTheInsidesOfOpaqueFillsOnly) {
    if (!open()) GTEST_SKIP() << skipReason_;
    const GameWindow::Picture dark = captureOver({0.05f, 0.05f, 0.1f, 1});
    const GameWindow::Picture light = captureOver({0.95f, 0.9f, 0.6f, 1});
    const std::vector<PixelBlock> blocks = window_->gui().coveredBlocks();
    ASSERT_FALSE(blocks.empty());

    // Nothing behind a covered pixel can show: it is the same over either background.
    for (const auto& b : blocks)
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x)
                ASSERT_TRUE(samePixel(dark.at(x, y), light.at(x, y))) << "pixel " << x << "," << y;

    // Each opaque fill is covered but for its rounded corners and edges; the translucent, dimmed and
    // hidden widgets, and the veil, are not covered at all.
    const std::vector<Rect> opaque{kOpaque, kStamp, kLater, kTile};
    for (const Rect& r : opaque) {
        const auto b = box(r);
        long area = 0;
        for (const auto& block : blocks)
            if (inside(block, b)) area += static_cast<long>(block.w) * block.h;
        // The kStamp fill is 60 × 30 = 1800 pixels, so its blocks must add up to more than 1080.
        EXPECT_GT(static_cast<float>(area), 0.6f * b.w * b.h) << "fill at " << r.x << "," << r.y;
        // The corner pixel shows the background through the rounding.
        const int cx = static_cast<int>(b.x), cy = static_cast<int>(b.y);
        // The stamp's corner lies over the veil, which lets half the background through, so the
        // two pictures still differ there.
        EXPECT_FALSE(samePixel(dark.at(cx, cy), light.at(cx, cy)));
    }
    // The other direction: the loop above would pass with extra blocks elsewhere, this one allows
    // none outside the four fills.
    for (const auto& block : blocks) {
        bool inOpaque = false;
        for (const Rect& r : opaque) inOpaque = inOpaque || inside(block, box(r));
        EXPECT_TRUE(inOpaque) << "block " << block.x << "," << block.y << " " << block.w << "x" << block.h;
    }
    // Checked at the centre, since a corner would show the background through the rounding even on
    // an opaque fill.
    for (const Rect& r : {kTranslucent, kDimmed}) {
        const auto b = box(r);
        const int x = static_cast<int>(b.x + b.w / 2), y = static_cast<int>(b.y + b.h / 2);
        EXPECT_FALSE(samePixel(dark.at(x, y), light.at(x, y))) << "widget at " << r.x << "," << r.y;
    }
}

TEST_F(GuiLayerTest, ShapesDrawnLaterStayOverOpaqueFillsDrawnApart) {
    if (!open()) GTEST_SKIP() << skipReason_;
    const GameWindow::Picture picture = captureOver({0.05f, 0.05f, 0.1f, 1});
    auto near = [](const GameWindow::Pixel& p, int r, int g, int b) {
        return std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
    };
    // Half the veil's blue over the red button, where they overlap; the button alone beside it.
    const auto over = box({420, 400, 10, 10}), beside = box({150, 400, 10, 10});
    // Pixel 140,133. Half of each colour gives (0.9 + 0.1) / 2, (0.2 + 0.3) / 2 and (0.1 + 0.9) /
    // 2, or 128, 64, 128. Were the red fill drawn over the veil, this would read 230, 51, 26 like
    // the pixel beside it.
    const GameWindow::Pixel mixed = picture.at(static_cast<int>(over.x), static_cast<int>(over.y));
    EXPECT_TRUE(near(mixed, 128, 64, 128)) << +mixed.r << " " << +mixed.g << " " << +mixed.b;
    EXPECT_TRUE(near(picture.at(static_cast<int>(beside.x), static_cast<int>(beside.y)), 230, 51, 26));
    // The stamp lies wholly within the veil's rectangle. Pure green, 51, 204, 77, means it was
    // drawn over it; under the veil it would be about 38, 140, 153.
    const auto stamp = box(kStamp), later = box(kLater);
    EXPECT_TRUE(
        near(picture.at(static_cast<int>(stamp.x + stamp.w / 2), static_cast<int>(stamp.y + stamp.h / 2)), 51,
             204, 77));
    EXPECT_TRUE(
        near(picture.at(static_cast<int>(later.x + later.w / 2), static_cast<int>(later.y + later.h / 2)), 51,
             204, 77));
}

TEST_F(GuiLayerTest, TheThreeDViewShadesNothingUnderWhatIsHidden) {
    if (!open()) GTEST_SKIP() << skipReason_;
    Scene& scene = *engine_->scene();
    scene.findComponent<Camera>()->background = {0, 0, 0, 1};
    // A wall across the whole view.
    GameObject& wall = scene.createObject("Wall");
    // In front of the camera and 60 units across, so each pixel probed below would show it unless
    // hidden.
    wall.setPosition({0, 0, 5});
    auto& r = wall.addComponent<MeshRenderer>();
    r.mesh = MeshKind::Box;
    r.size = {60, 60, 1};
    r.color = {0.8f, 0.8f, 0.8f, 1};
    Renderer& renderer = window_->renderer();
    const int w = window_->drawableWidth(), h = window_->drawableHeight();
    // OpenGL counts rows from the bottom, so y is turned over: in a window 640 high, row 35 is
    // read at 604. With a black background a sum of 0 means nothing was drawn there.
    auto pixel = [h](int x, int y) {
        std::uint8_t p[4] = {};
        glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return p[0] + p[1] + p[2];
    };
    // Drawn straight into the window, and through the view's own target and the smoothing pass.
    for (Antialiasing aa : {Antialiasing::Off, Antialiasing::Fxaa}) {
        SCOPED_TRACE(aa == Antialiasing::Off ? "straight" : "smoothed");
        renderer.setAntialiasing(aa);
        // The window still holds the GUI or the wall from the pass before; without this clear, old
        // colours could remain in the hidden block and be taken for new drawing.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Covers x 10 to 49 and y 20 to 49. The probes at 9, 50 and row 50 are the first pixels
        // outside, so a block off by one, or upside down, fails.
        renderer.hideUnder({{10, 20, 40, 30}});
        renderer.draw(scene, w, h, 1.0);
        EXPECT_EQ(pixel(30, 35), 0) << "inside the hidden block";
        EXPECT_EQ(pixel(10, 20), 0) << "its first pixel";
        EXPECT_GT(pixel(9, 35), 100) << "left of it";
        EXPECT_GT(pixel(50, 35), 100) << "right of it";
        EXPECT_GT(pixel(30, 50), 100) << "below it";
        // An empty list must lift the hiding, and the next pass then starts with nothing hidden.
        renderer.hideUnder({});
        renderer.draw(scene, w, h, 1.0);
        EXPECT_GT(pixel(30, 35), 100) << "shown again";
    }
}

}  // namespace
}  // namespace cp
