/*
 * Shows the player what just happened: rising payout numbers, a combo counter, captions, a level
 * banner, badges and a coin counter that counts up. Payouts arrive through the collectors' credit
 * callbacks, while other events are found by comparing the hub's counters with the copy kept from
 * the previous update. Each display has a deadline in unscaled time that update() checks, and only
 * the rising numbers move with scaled time. buildFeedback() creates the labels hidden and connects
 * them to the component.
 */
#include "scenes/feedback.hpp"

#include <algorithm>
#include <cmath>

#include "inventory/palette.hpp"
#include "inventory/screen_layout.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/format.hpp"
#include "platform/physics.hpp"
#include "platform/renderable.hpp"

namespace cp {

namespace {

constexpr float kPulseSeconds = 0.25f;
constexpr float kCaptionSeconds = 2.2f;
constexpr float kBannerSeconds = 2.8f;

/// Lighter, so that dark coins (Blackcoin) still read against the board.
Color readable(Color c) {
    // Halfway to white: the number stays the coin's colour yet stands out on a pile of it.
    const float light = 0.5f;
    // A channel of 0.16 becomes 0.58, while 1 stays 1. The alpha is always set to full.
    return {c.r + (1 - c.r) * light, c.g + (1 - c.g) * light, c.b + (1 - c.b) * light, 1};
}

}  // namespace

void FloatUp::update() {
    const float dt = time().deltaTime;
    age_ += dt;
    gameObject().translate({0, speed * dt, 0}, Space::World);
    if (auto* text = getComponent<WorldText>()) {
        // Full for the first half, then fades out.
        const float t = std::clamp(age_ / lifetime, 0.0f, 1.0f);
        // At three quarters of the lifetime the alpha is 1 - 0.25 * 2 = 0.5, and it reaches 0 just
        // as the object is destroyed below.
        text->color.a = t < 0.5f ? 1.0f : 1.0f - (t - 0.5f) * 2.0f;
    }
    if (age_ >= lifetime) scene().destroy(gameObject());
}

// A plain coin worth 1 reads "+1" and a prize has its tag in front. A currency coin shows its
// currency amount and no tag, even when the credit is marked as a prize too.
std::string payoutText(const Credit& credit) {
    // Appended rather than "+" + text: GCC 12 warns falsely (-Wrestrict) on a literal before a temporary.
    std::string text = credit.prize && !credit.currencyCoin ? credit.tag + " +" : std::string("+");
    text += credit.currencyCoin ? formatFloat(credit.currency) + " BTC" : formatInt(credit.walletCoins);
    return text;
}

// Reaches only the sources that exist at this moment, and leaves those with a variation of their
// own as they are.
void GameFeel::awake() {
    // Repeated clips vary a little, so a pile of coins landing does not drill the same sample.
    for (AudioSource* source : scene().findComponents<AudioSource>())
        if (source->variation == 0) source->variation = kSoundVariation;
}

void GameFeel::start() {
    // Chained after whoever listens already (the tray's pile), whichever starts first.
    for (CoinCollectorScript* collector : scene().findComponents<CoinCollectorScript>())
        collector->onCredit = [this, previous = collector->onCredit](const Credit& credit) {
            if (previous) previous(credit);
            show(credit);
        };
    if (hub) {
        // The starting values count as already seen; otherwise the first update would announce
        // effects and levels from before this component started.
        seen_ = hub->effects;
        seenLevel_ = hub->playerLevel;
    }
    if (coinText) {
        // The resting size and colour are kept because update() computes each pulse from them;
        // starting from the label's current size would make pulses add up.
        coinFont_ = coinText->fontSize;
        coinColor_ = coinText->color;
    }
}

double GameFeel::now() const {
    return time().unscaledTime;
}

void GameFeel::show(const Credit& credit) {
    // The number rises from where the piece went over, a little above so the pile does not hide it.
    GameObject& number = scene().createObject("PayoutNumber");
    number.setLayer(kIgnoreRaycastLayer);
    number.setPosition(credit.position + Vec3{0, 0.6f, 0});
    auto& text = number.addComponent<WorldText>();
    text.text = payoutText(credit);
    const bool plainCoin = !credit.currencyCoin && !credit.prize;
    text.color = plainCoin ? palette::kGold : readable(credit.color);
    // 52 is left for a plain coin that pays at most one wallet coin; everything else gets 64.
    text.fontSize = credit.walletCoins > 1 || !plainCoin ? 64 : 52;
    number.addComponent<FloatUp>();
    ++numbersShown_;

    const double t = now();
    // The gap is measured from the previous credit, not from the start of the run, so a run lasts
    // as long as credits keep coming.
    if (t - lastCredit_ <= kComboGap) {
        ++combo_;
    } else {
        combo_ = 1;
        comboCoins_ = 0;
    }
    lastCredit_ = t;
    comboCoins_ += credit.walletCoins;
    if (combo && combo_ >= 2) {
        // The coins of the run; its currency shows on each number.
        combo->setText("COMBO x" + formatInt(combo_) + "   +" + formatInt(comboCoins_));
        combo->enabled = true;
    }
    if (credit.comboBonus > 0) say("COMBO BONUS +" + formatFloat(credit.comboBonus) + " BTC", palette::kGold);
    // The pulse belongs to the coin counter, so a credit that adds no wallet coins does not start
    // it.
    if (credit.walletCoins > 0) pulseUntil_ = t + kPulseSeconds;
}

// There is one caption line: a new message replaces the current one at once and restarts its time.
void GameFeel::say(const std::string& line, Color color) {
    if (!caption) return;
    caption->setText(line);
    caption->color = color;
    caption->enabled = true;
    captionUntil_ = now() + kCaptionSeconds;
}

// Compares counts rather than receiving events, so several showers between two updates give one
// caption. When different effects rise together, the one furthest down the list stays visible, as
// each say() overwrites the last.
void GameFeel::watchEffects() {
    if (!hub) return;
    const EffectCounts& e = hub->effects;
    struct Cue {
        int EffectCounts::*count;
        std::string text;
        Color color;
    };
    const std::string seconds = [&] { return formatFloat(hub->realWallDuration) + " s"; }();
    const Cue cues[] = {
        {&EffectCounts::wallsRaised, "WALLS UP for " + seconds, {0.35f, 0.95f, 0.45f, 1}},
        {&EffectCounts::showers, "COIN SHOWER!", {0.55f, 0.8f, 1, 1}},
        {&EffectCounts::specialShowers, "SPECIAL COIN SHOWER!", {1, 0.55f, 0.9f, 1}},
        {&EffectCounts::expansions,
         "COINS GROW x" + formatFloat(hub->tuning.expanderMultiplicator),
         {0.65f, 1, 0.3f, 1}},
        {&EffectCounts::jokers, "JOKER! coins turn special", {1, 0.35f, 0.3f, 1}},
        {&EffectCounts::valueDoublings,
         "DOUBLE VALUE for " + formatFloat(hub->tuning.multiplValueDuration) + " s",
         {1, 0.86f, 0.2f, 1}},
        {&EffectCounts::xpDoublings,
         "DOUBLE XP for " + formatFloat(hub->tuning.multiplXpDuration) + " s",
         {0.3f, 0.95f, 1, 1}},
        {&EffectCounts::prizesSpawned, "PRIZE DROP!", {0.95f, 0.4f, 0.85f, 1}},
        {&EffectCounts::bigCoins, "BIG COIN!", {1, 0.6f, 0.15f, 1}},
        {&EffectCounts::bombs, "BOMB!", {1, 0.45f, 0.2f, 1}},
    };
    for (const Cue& cue : cues)
        if (e.*cue.count > seen_.*cue.count) say(cue.text, cue.color);
    // Copied only after the loop, so that every cue is compared with the same previous state.
    seen_ = e;

    if (hub->playerLevel > seenLevel_ && levelBanner) {
        if (levelBannerText) levelBannerText->setText("Level " + formatInt(hub->playerLevel));
        levelBanner->setActive(true);
        bannerUntil_ = now() + kBannerSeconds;
    }
    // Followed in both directions: after a drop in level, the next rise shows the banner again.
    seenLevel_ = hub->playerLevel;
    if (valueBadge) valueBadge->enabled = hub->valueMultipactor > 1;
    if (xpBadge) xpBadge->enabled = hub->XPMultipactor > 1;
}

// A falling total, such as after spending, is shown at once, and so is the first value, as a
// negative shownCoins_ means nothing has been shown yet. Only a rise is counted up.
void GameFeel::countCoins(double t) {
    if (!coinText || !hub) return;
    const long long actual = hub->playerActualCoins;
    // The cap keeps a long pause between updates from counting as more than a quarter of a second.
    const double dt = std::clamp(t - countedAt_, 0.0, 0.25);
    countedAt_ = t;
    if (shownCoins_ < 0 || actual < shownCoins_) {
        shownCoins_ = actual;
    } else if (shownCoins_ < actual) {
        // A share of the gap each frame, at least one coin: quick for a big win, every coin seen
        // for a small one.
        const double share = std::min(1.0, dt * (3.0 / kCountUpSeconds));
        // With a share of 0.1, a gap of 100 adds 10 coins, while a gap of 3 rounds to 0 and is
        // lifted to 1.
        shownCoins_ +=
            std::max<long long>(1, std::llround(static_cast<double>(actual - shownCoins_) * share));
        shownCoins_ = std::min(shownCoins_, actual);
    }
    const std::string text = std::to_string(shownCoins_);
    if (coinText->text != text) coinText->setText(text);
}

void GameFeel::update() {
    const double t = now();
    watchEffects();
    countCoins(t);
    // The counter stays 0.3 seconds longer than a run can still be continued, so it does not
    // vanish just before a last-moment credit.
    if (combo && combo->enabled && t - lastCredit_ > kComboGap + 0.3) combo->enabled = false;
    if (caption && caption->enabled && t > captionUntil_) caption->enabled = false;
    if (levelBanner && levelBanner->activeSelf() && t > bannerUntil_) levelBanner->setActive(false);
    if (coinText && coinFont_ > 0) {
        if (t < pulseUntil_) {
            const float k = static_cast<float>((pulseUntil_ - t) / kPulseSeconds);  // 1 -> 0
            // The sine is 0 at both ends and 1 halfway, so the text swells to 1.22 times its size
            // and returns without a jump: 50 peaks at 61.
            coinText->fontSize = coinFont_ * (1 + 0.22f * std::sin(k * 3.14159f));
            coinText->color = k > 0.5f ? palette::kWhite : coinColor_;
        } else {
            coinText->fontSize = coinFont_;
            coinText->color = coinColor_;
        }
    }
}

// The hub's coinText has to be set before this call, as the pointer is copied here and start()
// reads its font and colour.
GameFeel& buildFeedback(Scene& scene, GameManagerScript& hub) {
    GameObject& root = scene.createObject("Feedback");
    auto label = [&](const char* name, Rect rect, float size, Color color) -> Label& {
        GameObject& o = scene.createObject(name, &root);
        auto& l = o.addComponent<Label>();
        l.rect = rect;
        l.fontSize = size;
        l.color = color;
        // Hidden until GameFeel enables it: the badges by the multipliers, the combo and caption
        // by their events.
        l.enabled = false;
        return l;
    };
    auto& feel = root.addComponent<GameFeel>();
    feel.hub = &hub;
    feel.coinText = hub.coinText;
    feel.valueBadge = &label("ValueBadge", layout::kValueBadge, 44, {1, 0.86f, 0.2f, 1});
    feel.valueBadge->setText("x2 VALUE");
    feel.xpBadge = &label("XpBadge", layout::kXpBadge, 44, {0.3f, 0.95f, 1, 1});
    feel.xpBadge->setText("x2 XP");
    feel.combo = &label("ComboText", layout::kCombo, 56, palette::kGold);
    feel.caption = &label("EffectCaption", layout::kCaption, 64, palette::kGold);

    GameObject& banner = scene.createObject("LevelUpBanner", &root);
    auto& back = banner.addComponent<Image>();
    back.rect = layout::kLevelBanner;
    back.color = {0.05f, 0.07f, 0.16f, 1};
    const Rect r = layout::kLevelBanner;
    GameObject& title = scene.createObject("LevelUpTitle", &banner);
    auto& titleLabel = title.addComponent<Label>();
    titleLabel.rect = {r.x, r.y + 30, r.w, 120};
    titleLabel.text = "LEVEL UP!";
    titleLabel.fontSize = 100;
    titleLabel.color = palette::kGold;
    GameObject& level = scene.createObject("LevelUpText", &banner);
    auto& levelLabel = level.addComponent<Label>();
    levelLabel.rect = {r.x, r.y + 170, r.w, 90};
    levelLabel.fontSize = 64;
    // Deactivated as a whole, so watchEffects() needs to switch only the parent on. The level text
    // is empty until then and is filled at each level gained.
    banner.setActive(false);
    feel.levelBanner = &banner;
    feel.levelBannerText = &levelLabel;
    return feel;
}

}  // namespace cp
