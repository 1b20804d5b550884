// The real board in a real window: ten seconds of autoplay, then a look at the picture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/headless.hpp"
#include "platform/camera.hpp"
#include "platform/gui.hpp"
#include "platform/physics.hpp"
#include "platform/renderable.hpp"
#include "render/gui_layer.hpp"
#include "render/window.hpp"
#include "scenes/board.hpp"
#include "support/game_fixture.hpp"

namespace cp {
namespace {

int colourDistance(const GameWindow::Pixel& p, const Color& c) {
    return std::abs(p.r - static_cast<int>(c.r * 255)) + std::abs(p.g - static_cast<int>(c.g * 255)) +
           std::abs(p.b - static_cast<int>(c.b * 255));
}

// The real board's GUI placed (no window needed) at phone and desktop sizes, both ways round.
TEST(BoardLayout, ControlsStayInsideAndApartAndAnOpenPanelHidesWhatItCovers) {
    BoardFixture fixture;
    fixture.openBoard();
    fixture.closeInfo();
    fixture.runFrames(2);
    Scene& scene = fixture.scene();
    // Shown as when a video is on offer.
    scene.findByName("WatchVideoButton")->setActive(true);
    scene.findByName("VideoCapText")->getComponent<Label>()->enabled = true;
    scene.findByName("VideoCapText")->getComponent<Label>()->text = "Videos left this hour: 3 of 3";
    using Box = CanvasMapping::PixelBox;
    const auto overlap = [](const Box& a, const Box& b) {
        return a.x < b.x + b.w - 0.5f && b.x < a.x + a.w - 0.5f && a.y < b.y + b.h - 0.5f &&
               b.y < a.y + a.h - 0.5f;
    };
    const char* controls[] = {"FreeCoinsButton",       "LevelSelectButton",   "SignInButton",
                              "AchievementsButton",    "PauseButton",         "WatchVideoButton",
                              "VideoCapText",          "OpenInventoryButton", "OpenShopButton",
                              "OpenCollectionsButton", "OpenSettingsButton"};
    for (const auto& [w, h] : {std::pair{540, 960},
                               {1080, 1920},
                               {1080, 2160},
                               {1080, 2340},
                               {1280, 720},
                               {1920, 1080},
                               {2160, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        GuiLayer gui;
        gui.setWindowSize(w, h);
        std::vector<std::pair<std::string, Box>> placed;
        for (const char* name : controls) {
            const GameObject* o = scene.findByName(name);
            ASSERT_NE(o, nullptr) << name;
            const auto box = gui.boxOf(scene, *o->getComponent<Widget>());
            ASSERT_TRUE(box) << name;
            EXPECT_TRUE(box->x >= 0 && box->y >= 0 && box->x + box->w <= w + 0.01f &&
                        box->y + box->h <= h + 0.01f)
                << name;
            for (const auto& [other, at] : placed) EXPECT_FALSE(overlap(*box, at)) << name << " on " << other;
            placed.emplace_back(name, *box);
        }
        // The shop open: the controls it covers are gone, the open controls stay.
        pressButton(scene, "OpenShopButton");
        const auto* shop = scene.findByName("ShopPanel")->getComponent<Image>();
        const auto shopBox = gui.boxOf(scene, *shop);
        ASSERT_TRUE(shopBox);
        for (const char* name : controls) {
            const auto box = gui.boxOf(scene, *scene.findByName(name)->getComponent<Widget>());
            if (box) {
                EXPECT_FALSE(overlap(*box, *shopBox)) << name << " shows over the shop";
            }
        }
        EXPECT_TRUE(gui.boxOf(scene, *scene.findByName("OpenSettingsButton")->getComponent<Widget>()));
        pressButton(scene, "OpenShopButton");
    }
}

// Desktop OpenGL and OpenGL ES take different shader preambles and calls: both must draw the board.
class BoardInAWindow : public ::testing::TestWithParam<bool> {};

TEST_P(BoardInAWindow, AutoplayShowsTheBoardWithCoinsWhereTheyLie) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    EngineFixture fixture;
    WindowOptions options;
    options.width = 360;
    options.height = 640;
    options.resizable = false;
    options.sound = false;
    options.preferGles = GetParam();
    Autoplay autoplay(2.0f);
    options.beforeFrame = [&autoplay](Engine& e, float dt) { autoplay.beforeFrame(e, dt); };
    GameWindow window(fixture.engine(), options);
    if (window.open() != GameWindow::OpenResult::Ok)
        GTEST_SKIP() << "no OpenGL window here: " << window.error();
    fixture.engine().openScene(kBoardOneScene);
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(window.frame(1.0f / 60.0f));
    EXPECT_GT(autoplay.presses(), 5);

    const char* keep = std::getenv("COINPUSHER_TEST_OUTPUT");
    auto dir = keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
    const Status written =
        window.saveScreenshot(dir / (GetParam() ? "board-autoplay-gles.png" : "board-autoplay.png"));
    ASSERT_TRUE(written) << written.message();

    GameWindow::Picture picture = window.capture();
    int distinct = 0;
    std::vector<bool> seen(4096);
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        int key = (picture.rgba[i] >> 4) << 8 | (picture.rgba[i + 1] >> 4) << 4 | (picture.rgba[i + 2] >> 4);
        if (!seen[static_cast<std::size_t>(key)]) seen[static_cast<std::size_t>(key)] = true, ++distinct;
    }
    EXPECT_GT(distinct, 40) << "the picture is nearly one colour";

    // Coins lying flat on the board, seen from above, show their own colour more than anything else.
    Scene& scene = fixture.scene();
    const Camera& camera = *Camera::main(scene);
    const Screen& screen = fixture.engine().screen();
    std::vector<GameObject*> coins;
    for (GameObject* o : scene.objects())
        if (auto* r = o->getComponent<MeshRenderer>(); r && r->mesh == MeshKind::Coin) coins.push_back(o);
    // A coin with another lying over its middle shows that one's colour.
    auto covered = [&coins](const GameObject& c) {
        const auto* collider = c.getComponent<Collider>();
        if (!collider) return false;
        Bounds b = collider->bounds();
        float radius = (b.max.x - b.min.x) / 2;
        for (const GameObject* o : coins) {
            Vec3 d = o->position() - c.position();
            if (o != &c && d.y > 0.01f && std::hypot(d.x, d.z) < radius) return true;
        }
        return false;
    };
    // At full resolution, and with the 3D view drawn at three quarters and scaled up.
    for (const float scale : {1.0f, 0.75f}) {
        SCOPED_TRACE("view scale " + std::to_string(scale));
        window.renderer().setViewScale(scale);
        if (scale != 1.0f) picture = window.capture();
        EXPECT_EQ(window.lastFrame().viewHeight, scale == 1.0f ? 640 : 480);
        int checked = 0, matched = 0;
        for (GameObject* o : coins) {
            auto* r = o->getComponent<MeshRenderer>();
            if (o->position().y < 0 || o->position().y > 0.2f || covered(*o)) continue;
            Vec3 at = camera.worldToScreenPoint(o->position() + Vec3{0, 0.08f, 0}, screen);
            // Away from the screen's bars and panels.
            if (at.z <= 0 || at.y < screen.height * 0.3f || at.y > screen.height * 0.75f) continue;
            auto px = picture.at(static_cast<int>(at.x), static_cast<int>(at.y));
            ++checked;
            // Lit, shaded or with a face mark the colour shifts; a generous bound still tells coins apart
            // from the dark board and the background.
            if (colourDistance(px, r->color) < 240) ++matched;
        }
        ASSERT_GT(checked, 10);
        EXPECT_GT(matched * 2, checked) << matched << " of " << checked << " coins show their colour";
    }
}

INSTANTIATE_TEST_SUITE_P(Api, BoardInAWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OpenGlEs") : std::string("DesktopOpenGl");
                         });

}  // namespace
}  // namespace cp
