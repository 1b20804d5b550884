// Drawing a warm frame allocates nothing: operator new is counted while the renderer and the GUI draw
// the real board with a pile on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "render/window.hpp"
#include "scenes/board.hpp"
#include "support/game_fixture.hpp"

namespace {
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};
}  // namespace

// Every form of operator new and delete is replaced, so that memory is always freed by the form that
// allocated it (the sanitizers check that).
namespace {
void* counted(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* countedAligned(std::size_t size, std::align_val_t align) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    return std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = countedAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    if (void* p = countedAligned(size, align)) return p;
    throw std::bad_alloc();
}
// These deletes pair with the replaced news above, which take their memory from malloc; GCC sees
// only the free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace cp {
namespace {

TEST(FrameAllocations, AWarmFrameDrawsWithoutAllocating) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    EngineFixture fixture;
    WindowOptions options;
    options.width = 270;
    options.height = 480;
    options.resizable = false;
    options.sound = false;
    GameWindow window(fixture.engine(), options);
    if (window.open() != GameWindow::OpenResult::Ok)
        GTEST_SKIP() << "no OpenGL window here: " << window.error();
    fixture.engine().openScene(kBoardOneScene);
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(window.frame(1.0f / 60.0f));
    Scene& scene = fixture.scene();
    // Warm: the buffers have grown to the scene's size.
    for (int i = 0; i < 3; ++i) {
        window.renderer().draw(scene, window.drawableWidth(), window.drawableHeight(), 1.0);
        window.gui().draw(fixture.engine(), 1.0f / 60);
    }
    // At full resolution, and with the 3D view in its own smaller target scaled up.
    for (const float scale : {1.0f, 0.75f}) {
        SCOPED_TRACE("view scale " + std::to_string(scale));
        window.renderer().setViewScale(scale);
        // The target is made on the first frame at a new size.
        window.renderer().draw(scene, window.drawableWidth(), window.drawableHeight(), 1.0);
        g_allocations = 0;
        g_counting = true;
        for (int i = 0; i < 10; ++i) {
            window.renderer().draw(scene, window.drawableWidth(), window.drawableHeight(), 1.0 + i / 60.0);
            window.gui().draw(fixture.engine(), 1.0f / 60);
        }
        g_counting = false;
        EXPECT_GT(window.renderer().stats().instances, 40);
        EXPECT_EQ(window.renderer().stats().viewHeight, scale == 1.0f ? 480 : 360);
        EXPECT_EQ(g_allocations.load(), 0);
    }
}

}  // namespace
}  // namespace cp
