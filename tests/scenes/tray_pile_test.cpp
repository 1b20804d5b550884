// The tray's pile of won coins: every credited coin joins it, prizes do not, it never holds more
// than its cap, and it empties again over time.

#include <gtest/gtest.h>

#include "platform/renderable.hpp"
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

}  // namespace
}  // namespace cp::test
