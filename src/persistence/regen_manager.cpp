/*
 * Gives coins back over time, through a once-a-second countdown in play and a single computation
 * from the stored time stamp for the time away. awake takes speeds and caps from the hub's tuning,
 * start sets the ticks going, and RegenOnlineTimer counts down to a coin and takes its next length
 * from nextCountdown. UpdateTimer works out the online cap and interval again and has to be called
 * after the inventory's values change. The offline path only reports a number of coins; crediting
 * them is left to the caller.
 */
#include "persistence/regen_manager.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "persistence/date_binary.hpp"
#include "platform/engine.hpp"
#include "platform/format.hpp"

namespace cp {

namespace {

// Board values and upgrade levels come from a scene or a store; their sum must not overflow.
int saturated(std::int64_t v) {
    // The callers add in 64 bits and the clamp comes before the cast, so a tuning cap of
    // 2147483647 with a MaxDrops of 10 stays at 2147483647 instead of turning negative.
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void RegenManagerScript::awake() {
    inventory = getComponent<Inventory>();
    if (auto* shared = getComponent<PublicObjects>()) timeLeft = shared->TimeLeft;
    gameManagerScript = contract::onHub<GameManagerScript>(scene());
    if (!gameManagerScript) {
        services().log().warning(
            "RegenManagerScript: no GameManagerScript on the object tagged GameController");
        return;
    }
    if (!timeLeft) services().log().warning("RegenManagerScript: PublicObjects has no TimeLeft caption");

    // The inventory is not loaded yet: these use its scene values, and UpdateTimer follows the load.
    const int maxDrops = inventory ? inventory->MaxDrops : 0;
    _regenOfflineSpeed = gameManagerScript->tuning.regenOfflineSpeed;
    _regenOfflineMaxCoin = saturated(std::int64_t{gameManagerScript->tuning.regenOfflineMaxCoin} + maxDrops);
    _regenOnlineMaxCoin = saturated(std::int64_t{gameManagerScript->tuning.regenOnlineMaxCoin} + maxDrops);
    _timerOnlineText = gameManagerScript->timerOnlineText;
    UpdateTimer();
    // Has to follow UpdateTimer: until that has run the interval is 0 and the first countdown
    // would last 1 second.
    timeLeftOnline = nextCountdown();
}

int RegenManagerScript::nextCountdown() {
    // With an interval of 7.5 s and nothing carried, 7.5 is due: this countdown takes 7 and
    // carries 0.5, the next has 8.0 due and takes 8, so two coins take 15 s. The 1e-4 keeps a sum
    // that rounding left just under a whole number from losing a second.
    const float due = _regenOnlineSpeed + carry_;
    const int whole = std::max(1, static_cast<int>(due + 1e-4f));
    // The 1e-4 or the minimum of 1 can make whole larger than due; the carry then stays at 0
    // instead of going negative.
    carry_ = std::max(0.0f, due - static_cast<float>(whole));
    return whole;
}

void RegenManagerScript::start() {
    invokeRepeating(1, 1, [this] { RegenOnlineTimer(); });
    if (_timerOnlineText) _timerOnlineText->setText("");
}

// Leaves timeLeftOnline alone: a countdown already running ends at its old length, and the new
// interval counts from the next one.
void RegenManagerScript::UpdateTimer() {
    if (!gameManagerScript) return;
    const int maxDrops = inventory ? inventory->MaxDrops : 0;
    const int quicker = inventory ? std::max(0, inventory->TimeToRegenerate) : 0;
    const HubTuning& t = gameManagerScript->tuning;
    _regenOnlineMaxCoin = saturated(std::int64_t{t.regenOnlineMaxCoin} + maxDrops);
    const auto base = static_cast<float>(t.regenOnlineSpeed);
    _regenOnlineSpeed = steppedDown(base, quicker, t.quickerDropsStep, t.quickerDropsLimit * base);
    // Written as a negation so that a NaN interval is caught too; a plain "less than 1" would let
    // it through.
    if (!(_regenOnlineSpeed >= 1)) {
        // A countdown reset to 0 or below would never reach 0 again and regeneration would stop.
        services().log().warning("Online regeneration interval " + formatFloat(_regenOnlineSpeed) +
                                 " s is below 1 s (regenOnlineSpeed too small for the upgrade); using 1 s");
        _regenOnlineSpeed = 1;
    }
}

void RegenManagerScript::RegenOnlineTimer() {
    if (!gameManagerScript) return;
    if (gameManagerScript->playerActualCoins < _regenOnlineMaxCoin) {
        if (timeLeft) timeLeft->setActive(true);
        --timeLeftOnline;
        if (_timerOnlineText) _timerOnlineText->setText(std::to_string(timeLeftOnline));
        if (timeLeftOnline == 0) {
            gameManagerScript->SetPlayerActualCoins(1);
            timeLeftOnline = nextCountdown();
        }
    } else if (_timerOnlineText) {
        // At the cap the countdown keeps its value and goes on from there below the cap.
        _timerOnlineText->setText("");
        if (timeLeft) timeLeft->setActive(false);
    }
}

// The result is cleared first, so each early return leaves the field at 0 as well. The stored
// stamp is only read here: a second call before the next stamp is written counts the same absence
// again.
int RegenManagerScript::GetTotalCoinRegenOffline() {
    totalCoinRegenOffline = 0;
    Services& s = services();
    currentDate = s.clock().nowUtcTicks();
    const std::string key(kRegenTimeStampKey);
    if (!s.prefs().hasKey(key)) {
        s.log().warning("No offline regeneration: no time stamp stored under " + key);
        return 0;
    }
    const std::string text = s.prefs().getString(key);
    const auto binary = parseStampText(text);
    if (!binary) {
        s.log().warning("No offline regeneration: the stored time stamp \"" + text +
                        "\" is not a decimal integer");
        return 0;
    }
    // Only a stamp without its kind bits (local ticks) needs the offset, which depends on the
    // moment; the one in force at those ticks read as UTC is within the hour that matters.
    const auto rawTicks = static_cast<std::int64_t>(static_cast<std::uint64_t>(*binary) & kStampTicksMask);
    const auto saved = stampToUtcTicks(*binary, s.clock().localOffsetTicks(rawTicks));
    if (!saved) {
        s.log().warning("No offline regeneration: the stored time stamp " + text +
                        " is outside the range of dates");
        return 0;
    }
    const double elapsed = elapsedSeconds(*saved, currentDate);
    if (elapsed < 0) {
        s.log().warning("No offline regeneration: the stored time stamp is later than now (clock set back?)");
        return 0;
    }
    // 2147483647.5 is the first value that rounds past the largest 32-bit integer, about 68 years
    // in seconds.
    if (elapsed >= static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 0.5) {
        s.log().warning("No offline regeneration: the stored time stamp is more than 68 years old");
        return 0;
    }
    totalCoinRegenOffline = offlineRegenCoins(elapsed, _regenOfflineSpeed, _regenOfflineMaxCoin);
    return totalCoinRegenOffline;
}

// SaveManagerScript puts this text into the same batch as the inventory, so that the stamp and the
// progress it belongs to are stored together.
std::string RegenManagerScript::TimeStampText() {
    Clock& clock = services().clock();
    return stampText(toBinaryLocal(clock.nowUtcTicks()));
}

void RegenManagerScript::StoreTimeStamp() {
    Services& s = services();
    if (!s.prefs().setString(kRegenTimeStampKey, TimeStampText()))
        s.log().warning("Regeneration time stamp not saved: the preference store refused the write");
}

}  // namespace cp
