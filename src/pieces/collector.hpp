#pragma once
// The collector below the front edge: the one place where pieces turn into the player's gains.

#include <deque>
#include <functional>
#include <string>

#include "platform/gui.hpp"
#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class Inventory;

/// One piece credited by the collector, as the screen tells it.
struct Credit {
    /// Where the piece was when it was credited.
    Vec3 position;
    std::string tag;
    /// Wallet coins, the value multiplier included.
    int walletCoins = 0;
    /// Currency added to the balance.
    float currency = 0;
    /// A currency coin: what it pays that counts is its currency.
    bool currencyCoin = false;
    bool prize = false;
    /// Currency of a combo bonus this piece completed, else 0.
    float comboBonus = 0;
    /// The piece's own colour, and the colour and symbol of its face.
    Color color, detail;
    int mark = 0;
};

class CoinCollectorScript : public Component {
  public:
    /// Coins credited within kComboSeconds of game time that make a combo, and the currency it pays.
    /// Currency, not wallet coins: bursts come every few strokes, and a coin each would lift the
    /// board's return by a tenth.
    static constexpr int kComboCoins = 4;
    static constexpr double kComboSeconds = 1.0;
    static constexpr float kComboBonus = 0.05f;

    void awake() override;
    void onContact(GameObject& other) override;

    /// Called once for every piece credited.
    std::function<void(const Credit&)> onCredit;

    /// Pieces credited so far, for reports.
    int coinsCollected() const { return coinsCollected_; }
    int prizesCollected() const { return prizesCollected_; }
    /// Wallet coins credited by pieces (point values times the value multiplier).
    long long walletCredited() const { return walletCredited_; }
    /// Combo bonuses paid so far.
    int combos() const { return combos_; }

  private:
    void GivePrize();
    void DropBitcoin();

    GameObject* thisCollector = nullptr;
    GameManagerScript* gameManagerScript = nullptr;
    Inventory* inventory = nullptr;
    int coinsCollected_ = 0;
    int prizesCollected_ = 0;
    long long walletCredited_ = 0;
    int combos_ = 0;
    /// Game times of the coins credited since the last combo, the oldest first.
    std::deque<double> recentCoins_;
    /// Game time of the last coin of the latest paid combo's burst.
    double lastComboCoin_ = -1e9;
};

}  // namespace cp
