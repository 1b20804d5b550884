#pragma once
// What the player sees happen: the payout of every credited piece floating up where it fell, a
// running combo, a pulse of the coin counter, a caption for every board effect, the level-up banner,
// and the badges of running doublings. Driven by the collectors' credits and the hub's counts.

#include <string>
#include <vector>

#include "core/game_manager.hpp"
#include "pieces/collector.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"

namespace cp {

/// Rises and fades its WorldText, then removes its object.
class FloatUp : public Component {
  public:
    float speed = 1.4f;
    float lifetime = 1.1f;

    void update() override;

  private:
    float age_ = 0;
};

/// The text a credit floats up: "+2" for wallet coins (the value multiplier included), "+0.34 BTC"
/// for a currency coin, the prize's name and its coins for a prize.
std::string payoutText(const Credit& credit);

class GameFeel : public Component {
  public:
    // After the hub's load, so the level it restores is not taken for a level-up.
    static constexpr int kExecutionOrder = 200;
    /// Credits closer together than this run one combo.
    static constexpr double kComboGap = 1.0;
    /// Seconds the coin counter takes to count up most of the way to a gain.
    static constexpr double kCountUpSeconds = 0.5;
    /// Pitch and volume spread of every sound source of the board.
    static constexpr float kSoundVariation = 0.04f;

    GameManagerScript* hub = nullptr;
    Label* coinText = nullptr;
    Label* combo = nullptr;
    Label* caption = nullptr;
    GameObject* levelBanner = nullptr;
    Label* levelBannerText = nullptr;
    Label* valueBadge = nullptr;
    Label* xpBadge = nullptr;

    void awake() override;
    void start() override;
    void update() override;

    /// Shows one credit: its number where the piece fell, the combo and the counter's pulse.
    void show(const Credit& credit);
    /// Shows a caption for a moment.
    void say(const std::string& text, Color color = {1, 0.86f, 0.3f, 1});

    int comboCount() const { return combo_; }
    /// Numbers floated up so far.
    int numbersShown() const { return numbersShown_; }

  private:
    void watchEffects();
    double now() const;

    double lastCredit_ = -1e9;
    int combo_ = 0;
    int comboCoins_ = 0;

    int numbersShown_ = 0;
    double pulseUntil_ = -1;
    double captionUntil_ = -1;
    double bannerUntil_ = -1;
    float coinFont_ = 0;
    // The wallet as the counter shows it: it counts up to a gain, and drops to a spend at once.
    long long shownCoins_ = -1;
    double countedAt_ = 0;
    void countCoins(double t);
    Color coinColor_;
    EffectCounts seen_;
    int seenLevel_ = 0;
};

/// Builds the feedback's labels and its component on the board's canvas.
GameFeel& buildFeedback(Scene& scene, GameManagerScript& hub);

}  // namespace cp
