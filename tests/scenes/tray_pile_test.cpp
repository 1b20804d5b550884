// The tray's pile of won coins: every credited coin joins it, prizes do not, it never holds more
// than its cap, and it empties again over time.

#include <cmath>

#include <gtest/gtest.h>

#include "platform/renderable.hpp"
#include "scenes/catalogue.hpp"
#include "scenes/feedback.hpp"
#include "scenes/tray_pile.hpp"
#include "support/small_board.hpp"

namespace cp::test {
namespace {

struct Pile : SmallBoard {
    TrayPile* pile = nullptr;

    void openWithPile() {
        play();
        pile = &collector().addComponent<TrayPile>();
        buildFeedback(scene(), hub());
        runFrames(1);
    }
    void collect(GameObject& piece) { collector().getComponent<CoinCollectorScript>()->onContact(piece); }
};

TEST_F(Pile, WonCoinsJoinItUpToTheCapPrizesDoNotAndItThinsAway) {
    openWithPile();
    GameObject& coin = placeStarted(coinTemplate({.pointValue = 1}), {7.5f, 0.2f, 0});
    collect(coin);
    EXPECT_EQ(pile->size(), 1u);
    EXPECT_EQ(count("TrayCoin"), 0) << "decoration is no piece";
    EXPECT_EQ(scene().findByName("TrayCoin") != nullptr, true);
    EXPECT_FALSE(scene().findComponents<WorldText>().empty()) << "the payout still floats up";

    GameObject& prize = placeStarted(prizeTemplate({}), {7.5f, 0.3f, 0});
    collect(prize);
    EXPECT_EQ(pile->size(), 1u) << "prizes have their pages";

    Credit credit;
    credit.position = collector().position();
    for (std::size_t i = 0; i < TrayPile::kCap + 7; ++i) pile->add(credit);
    runFrames(1);
    EXPECT_EQ(pile->size(), TrayPile::kCap);
    std::size_t shown = 0;
    for (MeshRenderer* r : scene().findComponents<MeshRenderer>())
        if (r->gameObject().name() == "TrayCoin" && !r->gameObject().pendingRemoval()) ++shown;
    EXPECT_EQ(shown, TrayPile::kCap) << "the oldest give way";

    runUntil(now() + TrayPile::kRestSeconds + TrayPile::kFadeSeconds + 0.5);
    EXPECT_EQ(pile->size(), 0u);
}

// Two flat coins whose faces cross at one height flicker in the depth test: every pair of resting
// places the pile can show at once either stands apart or is lifted apart, on every board's tray.
TEST(TrayPileSpots, OverlappingCoinsNeverShareAHeight) {
    for (float width : {6.0f, 6.8f, 5.2f}) {
        TrayPile pile;
        pile.length = 2.2f;
        pile.width = width;
        for (std::size_t first : {std::size_t{0}, std::size_t{37}}) {
            for (std::size_t i = first; i < first + TrayPile::kCap; ++i) {
                const Vec3 a = pile.spot(i);
                EXPECT_LE(std::fabs(a.z) + kCoinDiameter * 0.5f, width * 0.5f + 1e-4f) << "coin " << i;
                for (std::size_t j = i + 1; j < first + TrayPile::kCap; ++j) {
                    const Vec3 b = pile.spot(j);
                    const float apart = std::hypot(a.x - b.x, a.z - b.z);
                    if (apart < kCoinDiameter) {
                        EXPECT_GT(std::fabs(a.y - b.y), kCoinThickness * 0.05f)
                            << "coins " << i << " and " << j << " on a tray " << width << " wide";
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace cp::test
