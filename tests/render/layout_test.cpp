// Canvas fitting, widget order and hit testing, and the generated meshes: no window needed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"
#include "render/gui_layer.hpp"
#include "render/mark_atlas.hpp"
#include "render/meshes.hpp"
#include "render/renderer.hpp"

namespace cp {
namespace {

TEST(CanvasMapping, FitsTheCanvasUniformlyAndCentresIt) {
    struct Case {
        int w, h;
        float scale, offsetX, offsetY;
    } cases[] = {
        {1080, 1920, 1.0f, 0, 0},
        {540, 960, 0.5f, 0, 0},
        {1080, 2400, 1.0f, 0, 240},         // a taller phone: bars above and below
        {1920, 1080, 0.5625f, 656.25f, 0},  // landscape: bars at the sides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        CanvasMapping m = CanvasMapping::fit(c.w, c.h);
        EXPECT_FLOAT_EQ(m.scale, c.scale);
        EXPECT_FLOAT_EQ(m.offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(m.offsetY, c.offsetY);
        Vec2 back = m.toCanvas(m.toPixel({100, 1800}));
        EXPECT_NEAR(back.x, 100, 1e-3f);
        EXPECT_NEAR(back.y, 1800, 1e-3f);
    }
}

TEST(WidgetOrder, PanelsComeBeforeTheirChildrenAndHiddenOnesAreLeftOut) {
    Engine engine(Services{}, {{"gui", [](Scene& s) {
                                    GameObject& panel = s.createObject("Panel");
                                    panel.addComponent<Image>().rect = {0, 0, 1080, 1920};
                                    GameObject& other = s.createObject("Other");
                                    other.addComponent<Label>().text = "on top";
                                    GameObject& button = s.createObject("Button", &panel);
                                    button.addComponent<Button>().rect = {100, 100, 200, 100};
                                    GameObject& hidden = s.createObject("Hidden");
                                    hidden.addComponent<Button>().rect = {100, 100, 200, 100};
                                    hidden.setActive(false);
                                    GameObject& off = s.createObject("Disabled");
                                    off.addComponent<Image>().enabled = false;
                                }}});
    engine.openScene(0);
    std::vector<std::string> names;
    for (Widget* w : widgetsInDrawOrder(*engine.scene())) names.push_back(w->gameObject().name());
    EXPECT_EQ(names, (std::vector<std::string>{"Panel", "Button", "Other"}));

    // The button on the panel takes the press; the full-screen panel keeps the rest from the board.
    EXPECT_EQ(widgetAt(*engine.scene(), {150, 150}).target, PointerTarget::Button);
    EXPECT_EQ(widgetAt(*engine.scene(), {700, 700}).target, PointerTarget::Blocker);
    engine.scene()->findByName("Panel")->getComponent<Image>()->color.a = 0;
    EXPECT_EQ(widgetAt(*engine.scene(), {700, 700}).target, PointerTarget::Board);
    engine.scene()->findByName("Panel")->setActive(false);
    EXPECT_EQ(widgetAt(*engine.scene(), {150, 150}).target, PointerTarget::Board);
}

TEST(CanvasMapping, LandscapeWindowsMoveTheSideColumnsOutwardAndKeepPanelsCentred) {
    CanvasMapping m = CanvasMapping::fit(1280, 720);
    const Rect left{20, 40, 300, 100}, right{760, 40, 300, 100}, middle{400, 40, 280, 100},
        bar{0, 0, 1080, 200};
    EXPECT_EQ(CanvasMapping::columnOf(left, WidgetPlace::Free), CanvasMapping::Column::Left);
    EXPECT_EQ(CanvasMapping::columnOf(right, WidgetPlace::Free), CanvasMapping::Column::Right);
    EXPECT_EQ(CanvasMapping::columnOf(middle, WidgetPlace::Free), CanvasMapping::Column::Centre);
    EXPECT_EQ(CanvasMapping::columnOf(bar, WidgetPlace::Free), CanvasMapping::Column::Stretch);
    EXPECT_EQ(CanvasMapping::columnOf(left, WidgetPlace::OnPanel), CanvasMapping::Column::Centre);
    EXPECT_EQ(CanvasMapping::columnOf(left, WidgetPlace::OnBar), CanvasMapping::Column::Spread);
    // On a bar that spans the window, a caption keeps its share of the width.
    auto spread = m.place(left, CanvasMapping::Column::Spread);
    EXPECT_NEAR(spread.x + spread.w * 0.5f, 170.0f / 1080 * 1280, 1.0f);
    auto l = m.place(left, CanvasMapping::Column::Left), r = m.place(right, CanvasMapping::Column::Right);
    EXPECT_LT(l.x, 0.1f * 1280);
    EXPECT_GT(r.x + r.w, 0.9f * 1280);
    EXPECT_LE(r.x + r.w, 1280.0f);
    auto b = m.place(bar, CanvasMapping::Column::Stretch);
    EXPECT_FLOAT_EQ(b.x, 0);
    EXPECT_FLOAT_EQ(b.w, 1280);
    // A portrait window of the canvas's shape moves nothing.
    CanvasMapping p = CanvasMapping::fit(540, 960);
    EXPECT_FLOAT_EQ(p.place(left, CanvasMapping::Column::Left).x, left.x * 0.5f);
}

TEST(CanvasMapping, LandscapeWindowsPutTheControlsInTheCornersAndPanelsInTheHeight) {
    using Box = CanvasMapping::PixelBox;
    const auto overlap = [](const Box& a, const Box& b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    // The board's controls: the row under the bar, the badges, the video control and the bottom row.
    const std::vector<Rect> controls{
        {20, 265, 180, 90},    {680, 265, 180, 90},   {880, 265, 180, 90},   {20, 370, 230, 64},
        {830, 370, 230, 64},   {20, 1650, 300, 90},   {20, 1742, 520, 40},   {20, 1790, 250, 110},
        {285, 1790, 250, 110}, {550, 1790, 250, 110}, {815, 1790, 250, 110},
    };
    const Rect panel{40, 370, 1000, 1400};
    for (const auto& [w, h] : {std::pair{1280, 720}, {1920, 1080}, {2160, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const CanvasMapping m = CanvasMapping::fit(w, h);
        ASSERT_TRUE(m.landscape);
        // Text is larger than in the letterboxed canvas, on the sides and on panels.
        EXPECT_GT(m.sideScale, m.scale * 1.2f);
        EXPECT_GT(m.panelScale, m.scale * 1.2f);
        std::vector<Box> boxes;
        for (const Rect& r : controls) {
            const Box b = m.placeWidget(r, WidgetPlace::Free, {WidgetKind::Button, {}, false});
            EXPECT_GE(b.x, 0);
            EXPECT_GE(b.y, 0);
            EXPECT_LE(b.x + b.w, static_cast<float>(w) + 0.01f);
            EXPECT_LE(b.y + b.h, static_cast<float>(h) + 0.01f);
            // Clear of the board, which keeps the middle of the window.
            const float boardHalf = 0.4f * static_cast<float>(h);
            if (r.y > 1000) {
                EXPECT_TRUE(b.x + b.w <= w / 2.0f - boardHalf + 1 || b.x >= w / 2.0f + boardHalf - 1)
                    << r.x << "," << r.y;
            }
            for (std::size_t i = 0; i < boxes.size(); ++i)
                EXPECT_FALSE(overlap(b, boxes[i])) << r.x << "," << r.y;
            boxes.push_back(b);
        }
        // The combo and the effect caption, which in portrait lie over the board's back wall: here
        // beside the board, inside the window, clear of the controls and of each other.
        for (const Rect& r : {Rect{250, 366, 580, 80}, Rect{40, 450, 1000, 90}}) {
            const Box b = m.placeWidget(r, WidgetPlace::Free, {WidgetKind::Label, {}, false});
            EXPECT_GE(b.x, 0);
            EXPECT_GT(b.w, 0.2f * static_cast<float>(h)) << "too narrow to read";
            EXPECT_LE(b.y + b.h, static_cast<float>(h));
            EXPECT_LE(b.x + b.w, w / 2.0f - 0.4f * static_cast<float>(h) + 1) << r.x << "," << r.y;
            for (const Box& other : boxes) EXPECT_FALSE(overlap(b, other)) << r.x << "," << r.y;
            boxes.push_back(b);
        }
        // A panel takes the window's height, whole; a row on it keeps its place on the panel.
        const Box p = m.placeWidget(panel, WidgetPlace::Free, {WidgetKind::Image, {}, false});
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y + p.h, static_cast<float>(h));
        EXPECT_GT(p.h, 0.9f * static_cast<float>(h));
        EXPECT_NEAR(p.x + p.w / 2, w / 2.0f, 0.5f);
        const Box row =
            m.placeWidget({60, 1650, 400, 100}, WidgetPlace::OnPanel, {WidgetKind::Button, panel, false});
        EXPECT_NEAR(row.x - p.x, 20 * m.panelScale, 0.01f);
        EXPECT_NEAR(row.y - p.y, 1280 * m.panelScale, 0.01f);
    }
    // Windows too narrow for the landscape arrangement (4:3, near square) keep the fitted canvas, but
    // the middle of the bottom row goes up the sides, clear of the tray (framed wider than the canvas).
    for (const auto& [w, h] : {std::pair{1000, 900}, {1024, 768}, {1280, 960}, {800, 600}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const CanvasMapping m = CanvasMapping::fit(w, h);
        EXPECT_FALSE(m.landscape);
        std::vector<Box> boxes;
        for (const Rect& r : controls) {
            const Box b = m.placeWidget(r, WidgetPlace::Free, {WidgetKind::Button, {}, false});
            EXPECT_GE(b.x, 0);
            EXPECT_LE(b.x + b.w, static_cast<float>(w) + 0.01f);
            EXPECT_LE(b.y + b.h, static_cast<float>(h) + 0.01f);
            const float trayHalf = 0.38f * static_cast<float>(h);
            if (r.y > 1780) {
                EXPECT_TRUE(b.x + b.w <= w / 2.0f - trayHalf || b.x >= w / 2.0f + trayHalf)
                    << r.x << "," << r.y;
            }
            for (const Box& other : boxes) EXPECT_FALSE(overlap(b, other)) << r.x << "," << r.y;
            boxes.push_back(b);
        }
        // The combo and the effect caption leave the dropper's glass for the margin beside it.
        for (const Rect& r : {Rect{250, 366, 580, 80}, Rect{40, 450, 1000, 90}}) {
            const Box b = m.placeWidget(r, WidgetPlace::Free, {WidgetKind::Label, {}, false});
            EXPECT_GE(b.x, 0);
            EXPECT_GT(b.w, 0.2f * static_cast<float>(h)) << "too narrow to read";
            EXPECT_LE(b.x + b.w, m.offsetX) << r.x << "," << r.y;
            for (const Box& other : boxes) EXPECT_FALSE(overlap(b, other)) << r.x << "," << r.y;
            boxes.push_back(b);
        }
        // A badge on a moved control moves with it.
        const Rect shop{285, 1790, 250, 110};
        const Box control = m.placeWidget(shop, WidgetPlace::Free, {WidgetKind::Button, {}, false});
        const Box badge =
            m.placeWidget({485, 1780, 60, 60}, WidgetPlace::Free, {WidgetKind::Label, shop, true});
        EXPECT_NEAR(badge.x - control.x, 200 * m.scale, 0.01f);
        EXPECT_NEAR(badge.y - control.y, -10 * m.scale, 0.01f);
    }
    // Portrait windows keep the fitted canvas.
    for (const auto& [w, h] : {std::pair{540, 960}, {1080, 2160}, {1080, 1440}, {1080, 1920}}) {
        const CanvasMapping m = CanvasMapping::fit(w, h);
        EXPECT_FALSE(m.landscape) << w << "x" << h;
        for (const Rect& r : controls) {
            const Box a = m.placeWidget(r, WidgetPlace::Free, {}),
                      b = m.place(r, CanvasMapping::columnOf(r, WidgetPlace::Free));
            EXPECT_FLOAT_EQ(a.x, b.x);
            EXPECT_FLOAT_EQ(a.y, b.y);
            EXPECT_FLOAT_EQ(a.w, b.w);
        }
    }
}

TEST(WorldTexts, StayWholeInsideTheWindowAndStackInsteadOfOverlapping) {
    using Box = std::array<float, 4>;
    const auto overlap = [](const Box& a, const Box& b) {
        return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
    };
    const auto inside = [](const Box& b, float w, float h, float margin) {
        return b[0] >= margin && b[1] >= margin && b[2] <= w - margin && b[3] <= h - margin;
    };
    constexpr int kW = 540, kH = 960;
    constexpr float kMargin = 6;
    struct Case {
        const char* what;
        std::vector<std::array<float, 2>> anchors;  // centres, in order of drawing
    } cases[] = {
        {"one payout in the middle", {{270, 480}}},
        {"three payouts on the same coin", {{270, 480}, {270, 480}, {272, 484}}},
        {"off the right edge", {{535, 300}}},
        {"off the left edge and the bottom", {{-40, 990}}},
        {"a stack pushed against the top", {{270, 10}, {270, 12}, {271, 14}}},
        {"neighbours side by side stay put", {{100, 500}, {440, 500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Box> placed;
        const float w = 150, h = 40;
        for (const auto& [x, y] : c.anchors) placeWorldText(placed, x, y, w, h, kW, kH, kMargin);
        ASSERT_EQ(placed.size(), c.anchors.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_TRUE(inside(placed[i], kW, kH, kMargin)) << "text " << i;
            EXPECT_FLOAT_EQ(placed[i][2] - placed[i][0], w);
        }
        // Only a stack squeezed against the top may be left covering another.
        if (std::string(c.what).find("top") != std::string::npos) continue;
        for (std::size_t i = 0; i < placed.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(overlap(placed[i], placed[j])) << i << " on " << j;
    }
    // Side by side, neither moves from its own anchor.
    std::vector<Box> placed;
    EXPECT_EQ(placeWorldText(placed, 100, 500, 150, 40, kW, kH, kMargin).second, 480);
    EXPECT_EQ(placeWorldText(placed, 440, 500, 150, 40, kW, kH, kMargin).second, 480);
}

TEST(Antialiasing, GraphicsCardsTakeSamplesSoftwareSmoothsNothingAndAChoiceStands) {
    using A = Antialiasing;
    struct Case {
        A asked;
        bool software;
        A expected;
    } cases[] = {
        {A::Auto, false, A::Msaa}, {A::Auto, true, A::Off},  {A::Off, false, A::Off},
        {A::Fxaa, true, A::Fxaa},  {A::Msaa, true, A::Msaa}, {A::Fxaa, false, A::Fxaa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.software ? "software" : "card");
        EXPECT_EQ(chooseAntialiasing(c.asked, c.software), c.expected);
    }
    EXPECT_TRUE(isSoftwareRasterizer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(isSoftwareRasterizer("Google SwiftShader"));
    EXPECT_FALSE(isSoftwareRasterizer("Mali-G78 MP20"));
    EXPECT_FALSE(isSoftwareRasterizer(nullptr));
}

TEST(CameraFraming, ANarrowScreenWidensTheViewSoWhatIsFramedAcrossStaysInView) {
    Engine engine(Services{},
                  {{"camera", [](Scene& s) { s.createObject("Camera").addComponent<Camera>(); }}});
    engine.openScene(0);
    Camera& camera = *engine.scene()->findComponent<Camera>();
    GameObject& o = camera.gameObject();
    camera.fieldOfView = 62;
    camera.minHorizontalFieldOfView = 44;
    // Width over height of 9:16, 9:18, 9:19.5 and 3:4 phones, and a landscape window.
    for (float aspect : {9.0f / 16, 9.0f / 18, 9.0f / 19.5f, 3.0f / 4, 16.0f / 9}) {
        SCOPED_TRACE(aspect);
        const float vertical = camera.verticalFieldOfView(aspect);
        EXPECT_GE(vertical, 62.0f) << "never narrower than asked";
        const float across = 2 * std::atan(std::tan(vertical * kDegToRad / 2) * aspect) / kDegToRad;
        EXPECT_GE(across, 44.0f - 1e-3f);
        // A point at the edge of the framed width lands on the screen's edge, not beyond it.
        const Screen screen{static_cast<int>(1000 * aspect), 1000};
        const Vec3 edge =
            o.position() + Vec3{std::tan(22 * kDegToRad) * 10, 0, 10};  // 22° right of the view's axis
        const Vec3 pixel = camera.worldToScreenPoint(edge, screen);
        EXPECT_LE(pixel.x, static_cast<float>(screen.width) + 0.5f);
        const Ray ray = camera.screenPointToRay({pixel.x, pixel.y}, screen);
        EXPECT_NEAR(dot(ray.direction, (edge - o.position()).normalized()), 1.0f, 1e-4f) << "rays agree";
    }
    camera.minHorizontalFieldOfView = 0;
    EXPECT_EQ(camera.verticalFieldOfView(0.3f), 62.0f) << "no minimum: the field as set";
    // A landscape field, where given, frames the board closer on screens laid out as landscape only.
    camera.landscapeFieldOfView = 55;
    for (const auto& [aspect, field] :
         {std::pair{16.0f / 9, 55.0f}, {2.0f, 55.0f}, {4.0f / 3, 62.0f}, {0.5625f, 62.0f}})
        EXPECT_EQ(camera.verticalFieldOfView(aspect), field) << aspect;
    EXPECT_EQ(CanvasMapping::fit(1280, 720).landscape, camera.verticalFieldOfView(1280.0f / 720) == 55.0f);
}

TEST(LevelOfDetail, ASmallCoinOnScreenGetsTheCheapMeshAndACloseOneTheFullMesh) {
    const std::size_t full = generateMesh(MeshKind::Coin).indices.size();
    const std::size_t cheap = generateCheapMesh(MeshKind::Coin).indices.size();
    EXPECT_LT(cheap * 2, full) << "the cheap coin costs less than half the triangles";
    EXPECT_LT(generateMediumMesh(MeshKind::Coin).indices.size(), full);
    // A coin of one unit across seen by the board's camera (62 degrees) in a 540 x 960 window.
    const float far = onScreenPixels(1.0f, 12.0f, 62.0f, 960);
    const float close = onScreenPixels(1.0f, 2.0f, 62.0f, 960);
    EXPECT_NEAR(close / far, 6.0f, 1e-3f);
    const std::size_t roundCheap = generateRoundCheapMesh(MeshKind::Coin).indices.size();
    EXPECT_GT(roundCheap, cheap);
    EXPECT_LT(roundCheap, generateMediumMesh(MeshKind::Coin).indices.size());
    struct Case {
        float depth;
        int windowHeight;
        MeshLod lod;
    };
    const Case cases[] = {
        {12.0f, 960, MeshLod::Cheap},  // a few dozen pixels
        {5.0f, 960, MeshLod::Medium},  // about 160 pixels
        {2.0f, 960, MeshLod::Full},    // close up
        {0.0f, 960, MeshLod::Full},    // at the eye
        // Twice as tall a window: the same shape at the same share of the view, but a rounder
        // outline for its twice as many pixels; the full mesh once that many pixels need it.
        {12.0f, 1920, MeshLod::RoundCheap},
        {5.0f, 1920, MeshLod::Full},
        {12.0f, 480, MeshLod::Cheap},  // a small window goes by its pixels
        {3.0f, 480, MeshLod::Medium},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            lodFor(MeshKind::Coin, onScreenPixels(1.0f, c.depth, 62.0f, c.windowHeight), c.windowHeight),
            c.lod)
            << "depth " << c.depth << " in " << c.windowHeight;
    // Kinds without a cheaper mesh keep theirs at any size.
    EXPECT_EQ(lodFor(MeshKind::Box, 1.0f, 960), MeshLod::Full);
}

TEST(LevelOfDetail, SmallPiecesAreLitPerVertexAndCloseOnesPerPixel) {
    struct Case {
        MeshKind kind;
        float depth;
        int windowHeight;
        bool perVertex;
    };
    const Case cases[] = {
        {MeshKind::Coin, 12.0f, 960, true},   // a few dozen pixels: lit at its corners
        {MeshKind::Coin, 12.0f, 1920, true},  // twice that still
        {MeshKind::Coin, 2.0f, 960, false},   // close up: lit per pixel
        {MeshKind::Coin, 0.0f, 960, false},   // at the eye
        {MeshKind::Gem, 12.0f, 960, true},    // prizes likewise
        {MeshKind::Gem, 2.0f, 960, false},    // close up
        {MeshKind::Box, 12.0f, 960, false},   // the machine's parts go by their own rule
        {MeshKind::Part, 12.0f, 960, false},  // machine parts' buckets are their parts
    };
    for (const Case& c : cases) {
        const float pixels = onScreenPixels(1.0f, c.depth, 62.0f, c.windowHeight);
        // A coin lit per vertex is one on a cheaper mesh: both follow its size on screen.
        if (c.kind == MeshKind::Coin) {
            EXPECT_EQ(c.perVertex, lodFor(c.kind, pixels, c.windowHeight) != MeshLod::Full);
        }
        EXPECT_EQ(lightsPerVertex(c.kind, pixels), c.perVertex)
            << "kind " << static_cast<int>(c.kind) << " at depth " << c.depth << " in " << c.windowHeight;
    }
}

// Layers of unit pieces half a diameter apart, seen from the light: layer 0 nearest to it.
std::vector<CasterProbe> pile(int layers, int side, float layerStep) {
    std::vector<CasterProbe> probes;
    for (int layer = 0; layer < layers; ++layer)
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                probes.push_back({0.5f * static_cast<float>(i), 0.5f * static_cast<float>(j),
                                  layerStep * static_cast<float>(layer), 1.0f, 1.0f, 1.0f});
    return probes;
}

TEST(ShadowCasters, PiecesBuriedUnderThePileCastNothing) {
    const int side = 12;
    std::vector<std::uint8_t> keep;
    std::vector<float> cells;
    auto kept = [&](int layer, int i, int j) {
        return keep[static_cast<std::size_t>((layer * side + i) * side + j)] != 0;
    };

    // Three layers a piece apart: the top casts, the middle of the ones under it does not, their
    // rims (open to the light at the side) do.
    std::vector<CasterProbe> probes = pile(3, side, 1.0f);
    markShowingCasters(probes, keep, cells);
    ASSERT_EQ(keep.size(), probes.size());
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) EXPECT_TRUE(kept(0, i, j)) << i << "," << j;
    EXPECT_FALSE(kept(1, 6, 6));
    EXPECT_FALSE(kept(2, 5, 7));
    EXPECT_TRUE(kept(1, 0, 6));
    EXPECT_TRUE(kept(2, side - 1, side - 1));

    // A hole in the top layer: the piece seen through it casts.
    std::vector<CasterProbe> holed;
    for (std::size_t n = 0; n < probes.size(); ++n) {
        const bool inHole = n < static_cast<std::size_t>(side * side) && probes[n].u >= 2.5f &&
                            probes[n].u <= 3.5f && probes[n].v >= 2.5f && probes[n].v <= 3.5f;
        if (!inHole) holed.push_back(probes[n]);
    }
    markShowingCasters(holed, keep, cells);
    for (std::size_t n = 0; n < holed.size(); ++n)
        if (holed[n].depth == 1.0f && holed[n].u == 3.0f && holed[n].v == 3.0f) {
            EXPECT_TRUE(keep[n]);
        }

    // Pieces lying just below the top (within the band) still cast: their shadow may show.
    probes = pile(2, side, 0.2f);
    markShowingCasters(probes, keep, cells);
    EXPECT_TRUE(kept(1, 6, 6));

    // A handful of pieces all cast, whatever lies over them.
    probes = pile(2, 4, 1.0f);
    markShowingCasters(probes, keep, cells);
    EXPECT_EQ(std::count(keep.begin(), keep.end(), 1), static_cast<long>(probes.size()));
}

// A model matrix by rows, translation last, as the renderer's instances hold it.
std::vector<float> instanceRows(Vec3 t, Quat q, Vec3 scale) {
    const Mat4 m = Mat4::trs(t, q, scale);
    std::vector<float> rows;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) rows.push_back(m.at(r, c));
    return rows;
}

// Where a point lands on a map `w` texels wide seen through `vp`, in texels.
Vec2 texelOf(const Mat4& vp, Vec3 p, int w, int h) {
    const Vec3 clip = vp.project(p);
    return {(clip.x * 0.5f + 0.5f) * static_cast<float>(w), (clip.y * 0.5f + 0.5f) * static_cast<float>(h)};
}

TEST(ShadowWindow, HoldsEveryCasterAndPutsEachPointOnItsTexelOfTheWholeGrid) {
    // A light from above and to one side, over a board two units across.
    const Vec3 lightDir = Vec3{0.3f, -1.0f, 0.55f}.normalized();
    const Quat lightRotation = lookRotation(lightDir, {0, 1, 0});
    const Mat4 light =
        Mat4::orthographic(2.0f, 2.0f, 1.0f, 7.0f) * Mat4::view(-lightDir * 4.0f, lightRotation);
    struct Case {
        const char* name;
        Vec3 at;
        Quat turn;
        Vec3 scale;
    } cases[] = {
        {"a flat coin", {0.2f, 0.1f, -0.3f}, Quat{}, {0.1f, 0.02f, 0.1f}},
        {"a coin on edge", {-0.5f, 0.0f, 0.4f}, Quat::axisAngle({0, 0, 1}, 90.0f), {0.1f, 0.02f, 0.1f}},
        {"a turned tray", {0.0f, -0.05f, 0.0f}, Quat::axisAngle({0, 1, 0}, 30.0f), {1.2f, 0.05f, 1.6f}},
    };
    const Bounds unit{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    PixelBlock footprint;
    for (const Case& c : cases) {
        const std::vector<float> rows = instanceRows(c.at, c.turn, c.scale);
        growShadowFootprint(rows.data(), 1, rows.size(), unit, light, footprint);
    }
    ASSERT_GT(footprint.w, 0);

    const PixelBlock window = shadowWindow(footprint, {0, 0, footprint.w + 4, footprint.h + 4});
    EXPECT_LE(window.x + 2, footprint.x);
    EXPECT_LE(window.y + 2, footprint.y);
    EXPECT_GE(window.x + window.w - 2, footprint.x + footprint.w);
    EXPECT_GE(window.y + window.h - 2, footprint.y + footprint.h);

    const Mat4 cropped = cropToShadowWindow(light, window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 local{corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f};
            const Vec3 p =
                c.at + c.turn * Vec3{local.x * c.scale.x, local.y * c.scale.y, local.z * c.scale.z};
            const Vec2 whole = texelOf(light, p, kShadowGrid, kShadowGrid);
            EXPECT_GE(whole.x, static_cast<float>(footprint.x));
            EXPECT_LE(whole.x, static_cast<float>(footprint.x + footprint.w));
            EXPECT_GE(whole.y, static_cast<float>(footprint.y));
            EXPECT_LE(whole.y, static_cast<float>(footprint.y + footprint.h));
            const Vec2 inWindow = texelOf(cropped, p, window.w, window.h);
            EXPECT_NEAR(inWindow.x, whole.x - static_cast<float>(window.x), 1e-3f);
            EXPECT_NEAR(inWindow.y, whole.y - static_cast<float>(window.y), 1e-3f);
            EXPECT_NEAR(cropped.project(p).z, light.project(p).z, 1e-6f);
        }
    }
}

TEST(ShadowWindow, StaysOnTheGridAndHasAPlaceWhenNothingCasts) {
    // A footprint against the grid's corner: the window goes no further than the grid.
    const PixelBlock window = shadowWindow({kShadowGrid - 10, 0, 10, 10}, {0, 0, 128, 64});
    EXPECT_EQ(window, (PixelBlock{kShadowGrid - 128, 0, 128, 64}));
    // A map grown beyond the grid is the grid.
    EXPECT_EQ(shadowWindow({0, 0, 10, 10}, {0, 0, 2 * kShadowGrid, 64}).w, kShadowGrid);
    // Nothing casts: the map keeps its size at the corner, and the footprint stays empty.
    EXPECT_EQ(shadowWindow({}, {0, 0, 256, 256}), (PixelBlock{0, 0, 256, 256}));
    PixelBlock footprint;
    const Bounds unit{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    growShadowFootprint(nullptr, 0, 12, unit, Mat4{}, footprint);
    EXPECT_EQ(footprint, PixelBlock{});
    // A caster beyond the light's view covers nothing of the grid.
    const std::vector<float> far = instanceRows({5, 0, 0}, Quat{}, {0.1f, 0.1f, 0.1f});
    growShadowFootprint(far.data(), 1, far.size(), unit, Mat4{}, footprint);
    EXPECT_EQ(footprint, PixelBlock{});
}

TEST(Meshes, EachKindFillsItsUnitBoxWithValidTriangles) {
    const char* const levels[] = {"", " cheap", " round cheap"};
    for (int k = 0; k < 3 * kMeshKindCount; ++k) {
        const int level = k / kMeshKindCount;
        SCOPED_TRACE("mesh kind " + std::to_string(k % kMeshKindCount) + levels[level]);
        const auto kind = static_cast<MeshKind>(k % kMeshKindCount);
        GeneratedMesh mesh = level == 1   ? generateCheapMesh(kind)
                             : level == 2 ? generateRoundCheapMesh(kind)
                                          : generateMesh(kind);
        ASSERT_FALSE(mesh.indices.empty());
        ASSERT_EQ(mesh.indices.size() % 3, 0u);
        for (std::uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (const MeshVertex& v : mesh.vertices)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v.position[a]);
                hi[a] = std::max(hi[a], v.position[a]);
            }
        if (kind == MeshKind::Burst) continue;  // sparks start at the centre
        // A renderer's size is the size drawn, as the colliders of the same size expect.
        for (int a = 0; a < 3; ++a) {
            EXPECT_GE(lo[a], -0.5f - 0.01f);
            EXPECT_LE(hi[a], 0.5f + 0.01f);
        }
        if (kind == MeshKind::Box || kind == MeshKind::Coin || kind == MeshKind::Cylinder) {
            EXPECT_NEAR(hi[0] - lo[0], 1.0f, 0.01f);
            EXPECT_NEAR(hi[1] - lo[1], 1.0f, 0.01f);
        }
    }
}

TEST(Meshes, EachMachinePartIsItsShareOfTheFourPartMesh) {
    // A part renderer draws only its own part's triangles, the ones the mark picks out of the whole.
    const GeneratedMesh all = generateMesh(MeshKind::Part);
    std::size_t triangles = 0;
    for (int part = 0; part < kMachinePartCount; ++part) {
        SCOPED_TRACE("part " + std::to_string(part));
        const GeneratedMesh one = generateMachinePart(part);
        ASSERT_FALSE(one.indices.empty());
        EXPECT_LT(one.indices.size(), all.indices.size() / 2);
        for (std::uint32_t i : one.indices) {
            ASSERT_LT(i, one.vertices.size());
            EXPECT_EQ(static_cast<int>(one.vertices[i].uv[1]), part);
        }
        triangles += one.indices.size() / 3;
    }
    EXPECT_EQ(triangles, all.indices.size() / 3);
    EXPECT_EQ(machinePartOf(6), 2);
    EXPECT_EQ(machinePartOf(-1), 3);
}

// The shader reads cell (mark - 1) at ((mark - 1 + u) / 8, v), u and v running 0..1 left to right and
// bottom to top across the face; a baked cell out of order, flipped or mis-scaled shows the wrong
// symbol on every coin.
TEST(MarkAtlas, EachCellHoldsItsSymbolUprightAtTheFaceScale) {
    const std::vector<std::uint8_t> atlas = bakeMarkAtlas();
    ASSERT_EQ(atlas.size(), static_cast<std::size_t>(kMarkCount * kMarkCell * kMarkCell));
    auto sample = [&atlas](int mark, float x, float y) {
        const int column = (mark - 1) * kMarkCell + static_cast<int>((x * 0.5f + 0.5f) * kMarkCell);
        const int row = static_cast<int>((y * 0.5f + 0.5f) * kMarkCell);
        const std::uint8_t t = atlas[static_cast<std::size_t>(row) * kMarkCount * kMarkCell + column];
        return (static_cast<float>(t) / 255.0f - 0.5f) * 2.0f * kMarkRange;
    };
    // Each texel holds the distance at its own centre, to within the 8-bit rounding.
    const float rounding = kMarkRange / 255.0f + 1e-4f;
    for (int mark = 1; mark <= kMarkCount; ++mark)
        for (float y = -0.9f; y < 0.9f; y += 0.13f)
            for (float x = -0.9f; x < 0.9f; x += 0.11f) {
                auto centre = [](float c) {
                    return (std::floor((c * 0.5f + 0.5f) * kMarkCell) + 0.5f) / kMarkCell * 2.0f - 1.0f;
                };
                const float exact =
                    std::clamp(markDistance(mark, centre(x), centre(y)), -kMarkRange, kMarkRange);
                ASSERT_NEAR(sample(mark, x, y), exact, rounding)
                    << "mark " << mark << " at " << x << ", " << y;
            }
    // The triangle points up, the cross fills its centre and not its corners, and no two cells match.
    EXPECT_LT(sample(5, 0.0f, 0.5f), 0.0f);
    EXPECT_GT(sample(5, 0.0f, -0.5f), 0.0f);
    EXPECT_LT(sample(6, 0.0f, 0.0f), 0.0f);
    EXPECT_GT(sample(6, 0.5f, 0.5f), 0.0f);
    for (int a = 1; a <= kMarkCount; ++a)
        for (int b = a + 1; b <= kMarkCount; ++b) {
            int differ = 0;
            for (float y = -0.8f; y < 0.8f; y += 0.1f)
                for (float x = -0.8f; x < 0.8f; x += 0.1f)
                    differ += (sample(a, x, y) < 0) != (sample(b, x, y) < 0);
            EXPECT_GT(differ, 5) << "marks " << a << " and " << b << " look alike";
        }
}

}  // namespace
}  // namespace cp
