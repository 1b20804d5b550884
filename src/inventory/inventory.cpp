/*
 * Holds what the player owns and trades: bitcoins, currency multipliers, prize counters, upgrade
 * levels and statistics, with the labels that show them. Constant tables of member pointers drive
 * the work, so saving, loading, selling and buying each run through one shared routine instead of
 * one per key, set or upgrade. A trade changes the plain fields, sets off its effect on the hub,
 * has achievements checked and then asks the hub to save. Totals and maxed-out flags are derived
 * from the stored levels and must be recomputed after those change. Construction values have to be
 * remembered before a load, since they are its fallbacks.
 */
#include "inventory/inventory.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/stored_values.hpp"
#include "platform/engine.hpp"
#include "platform/format.hpp"
#include "platform/online_clients.hpp"

namespace cp {
namespace {

// --- stored keys ---------------------------------------------------------------------------------

// A prize counter's place in Inventory::prizeCounts.
struct PrizeSlot {
    std::size_t index;
};

using FieldRef = std::variant<float Inventory::*, int Inventory::*, PrizeSlot>;

// Ties a stored key to the place its value lives. The alternative held by the variant also decides
// the stored type: a float member is kept as a float, an int member or a prize counter as an int.
struct StoredField {
    std::string_view key;
    FieldRef field;
};

constexpr std::array<StoredField, 11> kStoredHead{{
    {"Bitcoins", &Inventory::bitcoins},
    {"blackCoinValue", &Inventory::blackCoinValue},
    {"liteCoinValue", &Inventory::liteCoinValue},
    {"ethereumValue", &Inventory::ethereumValue},
    {"dashValue", &Inventory::dashValue},
    {"dogeValue", &Inventory::dogeValue},
    {"BuyMoreDropsPrice", &Inventory::BuyMoreDropsPrice},
    {"BuyMoreWalltimePrice", &Inventory::BuyMoreWalltimePrice},
    {"BuyQuickerDropsPrice", &Inventory::BuyQuickerDropsPrice},
    {"BuyMoreCoinsInCoinshowerPrice", &Inventory::BuyMoreCoinsInCoinshowerPrice},
    {"BuyMoreXpPerCoinPrice", &Inventory::BuyMoreXpPerCoinPrice},
}};

constexpr std::array<StoredField, 11> kStoredTail{{
    {"MaxDrops", &Inventory::MaxDrops},
    {"CoinsInCoinshower", &Inventory::CoinsInCoinshower},
    {"TimeToRegenerate", &Inventory::TimeToRegenerate},
    {"XPperCoin", &Inventory::XPperCoin},
    {"WallTime", &Inventory::WallTime},
    {"XPcollected", &Inventory::XPcollected},
    {"BitcoinsSpent", &Inventory::BitcoinsSpent},
    {"CollectionsSold", &Inventory::CollectionsSold},
    {"CoinsCollected", &Inventory::CoinsCollected},
    {"TimesBitcoinSpent", &Inventory::TimesBitcoinSpent},
    {"LoggedIn", &Inventory::loggedIn},
}};

// The 54 keys in the order Save writes and Load reads them.
constexpr std::array<StoredField, 54> makeStoredFields() {
    // The two fixed lists give 22 entries, so kPrizes must supply the other 32. More would index
    // past the array, which a constant expression rejects at compile time; fewer would leave an
    // empty key at the end and trip the assertion below.
    std::array<StoredField, 54> out{};
    std::size_t n = 0;
    for (const StoredField& f : kStoredHead) out[n++] = f;
    for (std::size_t i = 0; i < kPrizes.size(); ++i) out[n++] = {kPrizes[i].key, PrizeSlot{i}};
    for (const StoredField& f : kStoredTail) out[n++] = f;
    return out;
}
constexpr std::array<StoredField, 54> kStoredFields = makeStoredFields();
// Load reads every key but the last in one pass; the sign-in flag comes after the dependent values.
static_assert(kStoredFields.back().key == "LoggedIn");

// The whole number a stored field names; the field must not be a float.
int& intOf(Inventory& inv, const FieldRef& f) {
    // A prize slot is tried first; what remains must be an int member, and std::get throws
    // std::bad_variant_access for a float one. The result is a reference, so callers can write
    // through it as well as read.
    if (const auto* slot = std::get_if<PrizeSlot>(&f)) return inv.prizeCounts[slot->index];
    return inv.*std::get<int Inventory::*>(f);
}

std::variant<int, float> valueOf(const Inventory& inv, const FieldRef& f) {
    if (const auto* member = std::get_if<float Inventory::*>(&f)) return inv.*(*member);
    // The const_cast only lets the lookup in intOf be shared; the value is copied out and the
    // inventory is not changed.
    return intOf(const_cast<Inventory&>(inv), f);
}

PrefValue prefOf(const Inventory& inv, const FieldRef& f) {
    // The visit passes on the type held, so an int field becomes an int preference and a float
    // field a float one. The std::get calls in the save and load paths rely on that match.
    return std::visit([](auto v) { return PrefValue(v); }, valueOf(inv, f));
}

// --- collection sets -----------------------------------------------------------------------------

enum class Reward { CoinShower, SpecialShower, BombThenSpecialShower };

// What selling one set brings. A rule with a multiplier raises that field and ignores
// bitcoinPayout; a rule without one pays bitcoinPayout.
struct SetRule {
    std::string_view missingMessage;
    float bitcoinPayout;
    float Inventory::*multiplier;  // raised by 0.75 instead of a currency payout, when set
    Reward reward;
    bool raisesEveryMultiplier;
};

// The row is chosen by the numeric value of CollectionSet, so the rows must stay in the order of
// that enum. A row moved alone would give one set the reward of another.
constexpr std::array<SetRule, 8> kSets{{
    {"There are gems missing", 20.0f, nullptr, Reward::CoinShower, false},
    {"There are Type A's missing", 15.0f, nullptr, Reward::SpecialShower, false},
    {"There are BitcoinMiner's missing", 15.0f, nullptr, Reward::BombThenSpecialShower, true},
    {"There are miners missing", 0.0f, &Inventory::blackCoinValue, Reward::CoinShower, false},
    {"There are miners missing", 0.0f, &Inventory::liteCoinValue, Reward::CoinShower, false},
    {"There are miners missing", 0.0f, &Inventory::ethereumValue, Reward::CoinShower, false},
    {"There are miners missing", 0.0f, &Inventory::dashValue, Reward::CoinShower, false},
    {"There are miners missing", 0.0f, &Inventory::dogeValue, Reward::CoinShower, false},
}};

constexpr const SetRule& rule(Inventory::CollectionSet set) {
    return kSets[static_cast<std::size_t>(set)];
}

// --- upgrades ------------------------------------------------------------------------------------

enum class FollowUp { RegenTimer, RegenTimerThenFlags, TotalThenFlags, Bomb };

// Describes a purchase as data for buy(). A rule with TotalThenFlags needs both level and total
// set, because that branch uses them without a null check.
struct UpgradeRule {
    int Inventory::*price;
    int priceStep;
    int Inventory::*level;      // null for the bomb
    bool Inventory::*maxedOut;  // null where there is no maximum
    FollowUp followUp;
    int Inventory::*total = nullptr;  // the derived total that TotalThenFlags recomputes
    int totalBase = 0;
};

// Indexed by the numeric value of Upgrade, so the order must follow that enum. The last number of
// a row with a total (8, 1 or 6) must equal the one UpdateValues adds to the same level; otherwise
// the total after a purchase would differ from the total after a load.
constexpr std::array<UpgradeRule, 6> kUpgrades{{
    {&Inventory::BuyMoreDropsPrice, 1, &Inventory::MaxDrops, nullptr, FollowUp::RegenTimer},
    {&Inventory::BuyQuickerDropsPrice, 5, &Inventory::TimeToRegenerate, &Inventory::MaxedOutRegenerationTime,
     FollowUp::RegenTimerThenFlags},
    {&Inventory::BuyMoreWalltimePrice, 8, &Inventory::WallTime, &Inventory::MaxedOutWallTime,
     FollowUp::TotalThenFlags, &Inventory::TotalWallTime, 8},
    {&Inventory::BuyMoreXpPerCoinPrice, 5, &Inventory::XPperCoin, &Inventory::MaxedOutXP,
     FollowUp::TotalThenFlags, &Inventory::TotalXPperCoin, 1},
    {&Inventory::BuyMoreCoinsInCoinshowerPrice, 10, &Inventory::CoinsInCoinshower, &Inventory::MaxedOutShower,
     FollowUp::TotalThenFlags, &Inventory::TotalCoinsInShower, 6},
    {&Inventory::BuyBombPrice, 0, nullptr, nullptr, FollowUp::Bomb},
}};

// --- display -------------------------------------------------------------------------------------

struct IntLabel {
    Label* Inventory::*label;
    int Inventory::*value;
};
struct FloatLabel {
    Label* Inventory::*label;
    float Inventory::*value;
};

constexpr std::array<IntLabel, 6> kPriceLabels{{
    {&Inventory::uiBuyBombPrice, &Inventory::BuyBombPrice},
    {&Inventory::uiBuyMoreDropsPrice, &Inventory::BuyMoreDropsPrice},
    {&Inventory::uiBuyQuickerDropsPrice, &Inventory::BuyQuickerDropsPrice},
    {&Inventory::uiBuyMoreWalltimePrice, &Inventory::BuyMoreWalltimePrice},
    {&Inventory::uiBuyMoreCoinsInCoinshowerPrice, &Inventory::BuyMoreCoinsInCoinshowerPrice},
    {&Inventory::uiBuyMoreXpPerCoinPrice, &Inventory::BuyMoreXpPerCoinPrice},
}};

constexpr std::array<FloatLabel, 5> kValueLabels{{
    {&Inventory::uiBlackcoinValue, &Inventory::totalBlackCoinValue},
    {&Inventory::uiLitecoinValue, &Inventory::totalLiteCoinValue},
    {&Inventory::uiEthereumValue, &Inventory::totalEthereumValue},
    {&Inventory::uiDashValue, &Inventory::totalDashValue},
    {&Inventory::uiDogeValue, &Inventory::totalDogeValue},
}};

constexpr std::array<IntLabel, 4> kStatisticLabels{{
    {&Inventory::uiXPcollected, &Inventory::XPcollected},
    {&Inventory::uiBitcoinsSpent, &Inventory::BitcoinsSpent},
    {&Inventory::uiCollectionsSold, &Inventory::CollectionsSold},
    {&Inventory::uiCoinsCollected, &Inventory::CoinsCollected},
}};

// Makes every label optional: a scene that leaves one unset just does not show that value.
void show(Label* label, std::string text) {
    if (label) label->setText(std::move(text));
}

}  // namespace

// --- lifecycle -----------------------------------------------------------------------------------

CoinRegeneration* Inventory::regeneration() const {
    // Goes through the hub's board on every call instead of keeping a pointer, so it yields null
    // until awake has found the hub, and callers test the result.
    return gameManager ? gameManager->board.regeneration : nullptr;
}

ProgressCheck* Inventory::progressCheck() const {
    return gameManager ? gameManager->board.achievements : nullptr;
}

void Inventory::awake() {
    // Taken here, while the fields still hold what they were constructed with. Once a load has
    // run, those values could no longer be told from stored ones.
    rememberConstructionValues();
    gameManager = getComponent<GameManagerScript>();
}

void Inventory::start() {
    UpdateValues();
}

// Rewrites the labels from the current fields on each run, so code that changes a value need not
// touch its label. Derived totals are shown as last computed.
void Inventory::update() {
    show(uiBitcoins, formatFloat(bitcoins));
    for (std::size_t i = 0; i < kPrizes.size(); ++i) show(prizeLabels[i], formatInt(prizeCounts[i]));
    // The drop limit and interval are asked of the regeneration component, not worked out from
    // MaxDrops and TimeToRegenerate here; without that component both labels keep their text.
    if (CoinRegeneration* regen = regeneration()) {
        show(uiCurrentMaxDrops, formatInt(regen->onlineMaxCoins()) + " Drops");
        show(uiCurrentTimeToRegenerate, formatFloat(regen->onlineIntervalSeconds()) + " Sec");
    }
    show(uiCurrentXPperCoin, formatInt(TotalXPperCoin) + " XP");
    // What the walls really hold: a board's own wall time and steps, not the shop's count alone.
    show(uiCurrentWallTime,
         (gameManager ? formatFloat(gameManager->wallDurationWithUpgrade()) : formatInt(TotalWallTime)) +
             " Sec");
    show(uiCurrentCoinsInShower,
         (gameManager ? formatFloat(gameManager->showerCoinsWithUpgrade()) : formatInt(TotalCoinsInShower)) +
             " Coins");
    for (const IntLabel& l : kPriceLabels) show(this->*l.label, formatInt(this->*l.value));
    for (const FloatLabel& l : kValueLabels) show(this->*l.label, formatFloat(this->*l.value));
    for (const IntLabel& l : kStatisticLabels) show(this->*l.label, formatInt(this->*l.value));
}

Inventory* Inventory::find(const Scene& scene) {
    return contract::onHub<Inventory>(scene);
}

// --- store ---------------------------------------------------------------------------------------

std::vector<std::pair<std::string, PrefValue>> Inventory::storedValues() {
    // Covers a save that comes before awake: lastGood_ is indexed below and would otherwise be
    // empty.
    if (constructionValues_.empty()) rememberConstructionValues();
    std::vector<std::pair<std::string, PrefValue>> batch;
    batch.reserve(kStoredFields.size());
    for (std::size_t i = 0; i < kStoredFields.size(); ++i) {
        const StoredField& f = kStoredFields[i];
        if (auto* member = std::get_if<float Inventory::*>(&f.field)) {
            // A non-finite value would stay for good once stored; the last good one goes instead.
            if (!std::isfinite(this->*(*member))) {
                // The field is a float, so its entry in lastGood_ holds a float too and std::get
                // cannot throw.
                const float good = std::get<float>(lastGood_[i]);
                warnOnce(f.key, "Inventory: " + std::string(f.key) + " is not a finite number; storing " +
                                    formatFloat(good) + ", its last good value");
                // The live field is repaired along with the batch, so the game goes on with the
                // same number that is stored.
                this->*(*member) = good;
            }
            batch.emplace_back(std::string(f.key), PrefValue(this->*(*member)));
        } else {
            batch.emplace_back(std::string(f.key), PrefValue(intOf(*this, f.field)));
        }
        // Index i means the same key in kStoredFields, constructionValues_ and lastGood_, so all
        // three must be filled in table order.
        lastGood_[i] = batch.back().second;
    }
    return batch;
}

bool Inventory::Save() {
    PreferenceStore& prefs = services().prefs();
    // One batch, so a failed write leaves the last good inventory whole rather than half replaced.
    if (!prefs.setMany(storedValues())) {
        services().log().warning("Inventory not saved: the preference store refused the write");
        return false;
    }
    return true;
}

// Clearing first keeps the list at one entry per stored field when this runs again. The last good
// values start out equal to the construction values, so there is something to fall back on before
// the first save or load.
void Inventory::rememberConstructionValues() {
    constructionValues_.clear();
    for (const StoredField& f : kStoredFields) constructionValues_.push_back(prefOf(*this, f.field));
    lastGood_ = constructionValues_;
}

void Inventory::warnOnce(std::string_view key, const std::string& line) {
    // The insert reports false for a key already in the set, so each key is logged once in the
    // life of this object, whether a save or a load met it first.
    if (!warnedKeys_.insert(std::string(key)).second) return;
    services().log().warning(line);
}

void Inventory::loadStoredValues(PreferenceStore& prefs) {
    if (constructionValues_.empty()) rememberConstructionValues();
    const auto all = prefs.all();
    // The store is read once and searched by key. std::less<> lets find take the string_view key
    // without building a string for every lookup.
    const std::map<std::string, PrefValue, std::less<>> stored(all.begin(), all.end());
    // Stops one short of the end to leave out LoggedIn, which Load reads itself.
    for (std::size_t i = 0; i + 1 < kStoredFields.size(); ++i) {
        const StoredField& f = kStoredFields[i];
        const bool isFloat = std::holds_alternative<float Inventory::*>(f.field);
        const PrefValue& fallback = constructionValues_[i];
        // Both kinds travel as double, which holds every float and every 32-bit int exactly, so
        // one call to loadStoredValue serves all fields without changing a value.
        const double construction =
            isFloat ? double{std::get<float>(fallback)} : static_cast<double>(std::get<int>(fallback));
        auto it = stored.find(f.key);
        const LoadedValue loaded =
            loadStoredValue(f.key, it == stored.end() ? nullptr : &it->second, isFloat, construction);
        if (!loaded.warning.empty()) warnOnce(f.key, "Inventory: " + loaded.warning);
        const double value = loaded.value;
        if (auto* member = std::get_if<float Inventory::*>(&f.field))
            this->*(*member) = static_cast<float>(value);
        else
            intOf(*this, f.field) = static_cast<int>(value);
        // The loaded value becomes the new fallback, so a float that later turns non-finite is
        // stored as what was loaded, not as its construction value.
        lastGood_[i] = isFloat ? PrefValue(static_cast<float>(value)) : PrefValue(static_cast<int>(value));
    }
}

void Inventory::Load() {
    PreferenceStore& prefs = services().prefs();
    // The levels must be in place first: UpdateValues derives totals and flags from them, and the
    // timer is refreshed only after both. Changing this order would leave the derived values based
    // on the levels from before the load.
    loadStoredValues(prefs);
    LoadVolume();
    UpdateValues();
    if (CoinRegeneration* regen = regeneration()) regen->UpdateTimer();
    loggedIn = prefs.getInt("LoggedIn");
    // Only a player who was signed in when the inventory was last stored is signed in again here.
    // The answer then overwrites loggedIn.
    if (loggedIn == 1) CheckSignIn();
}

// --- derived values ------------------------------------------------------------------------------

void Inventory::UpdateValues() {
    // Each total is the purchased level plus a fixed base, and each flag is set once the total
    // passes its limit. From level 0 that allows 4 purchases of experience (4 + 1 = 5, above 4), 6
    // of shower coins (12, above 11) and 7 of wall time (15, above 14). Quicker drops has no total
    // and is maxed out at level 10.
    TotalXPperCoin = XPperCoin + 1;
    MaxedOutXP = TotalXPperCoin > 4;
    TotalCoinsInShower = CoinsInCoinshower + 6;
    MaxedOutShower = TotalCoinsInShower > 11;
    TotalWallTime = WallTime + 8;
    MaxedOutWallTime = TotalWallTime > 14;
    MaxedOutRegenerationTime = TimeToRegenerate > 9;
    // The multipliers are what is stored; these products are only derived. An ethereumValue of 2
    // gives a total of 0.68.
    totalBlackCoinValue = blackCoinValue * 0.0006f;
    totalLiteCoinValue = liteCoinValue * 0.0091f;
    totalEthereumValue = ethereumValue * 0.34f;
    totalDashValue = dashValue * 0.016f;
    totalDogeValue = dogeValue * 0.0001f;
}

void Inventory::CheckMaxedOutValues() {
    // Compares the totals as they stand and does not recompute them, so a changed level must reach
    // its total first. The limits repeat those in UpdateValues and have to change together with
    // them.
    MaxedOutXP = TotalXPperCoin > 4;
    MaxedOutShower = TotalCoinsInShower > 11;
    MaxedOutWallTime = TotalWallTime > 14;
    MaxedOutRegenerationTime = TimeToRegenerate > 9;
}

// --- sales ---------------------------------------------------------------------------------------

bool Inventory::canSell(CollectionSet set) const {
    // One of each prize in the set is enough, which is also what a sale takes.
    for (std::size_t i : prizesOf(set))
        if (prizeCounts[i] < 1) return false;
    return true;
}

bool Inventory::sellSet(CollectionSet set) {
    // Asked before the sale, because selling the last complete set lowers the counters and the
    // same question would then answer false.
    const bool sold = canSell(set);
    sell(set);
    return sold;
}

std::vector<Inventory::UpgradeOffer> Inventory::upgradeOffers() const {
    // The bomb is left out, so upgradeAffordable does not count it either. More drops has no
    // maximum and is offered with a fixed false.
    return {{"more_drops", BuyMoreDropsPrice, false, &Inventory::BuyMoreDrops},
            {"quicker_drops", BuyQuickerDropsPrice, MaxedOutRegenerationTime, &Inventory::BuyQuickerDrops},
            {"wall_time", BuyMoreWalltimePrice, MaxedOutWallTime, &Inventory::BuyMoreWalltime},
            {"xp_per_coin", BuyMoreXpPerCoinPrice, MaxedOutXP, &Inventory::BuyMoreXpPerCoin},
            {"shower_coins", BuyMoreCoinsInCoinshowerPrice, MaxedOutShower,
             &Inventory::BuyMoreCoinsInCoinshower}};
}

bool Inventory::upgradeAffordable() const {
    for (const UpgradeOffer& offer : upgradeOffers())
        if (!offer.maxedOut && bitcoins >= static_cast<float>(offer.price)) return true;
    return false;
}

void Inventory::sell(CollectionSet set) {
    const SetRule& r = rule(set);
    // Checked before anything changes, so a refused sale leaves counters, payouts and statistics
    // untouched.
    if (!canSell(set)) {
        services().log().info(r.missingMessage);
        return;
    }
    for (std::size_t i : prizesOf(set)) prizeCounts[i] -= 1;
    CollectionsSold += 1;
    if (r.multiplier) {
        // These sets pay no bitcoins. With dashValue at 1, a sale makes it 1.75, and the recompute
        // brings totalDashValue to 0.028.
        this->*r.multiplier += 0.75f;
        UpdateValues();
    } else {
        bitcoins += r.bitcoinPayout;
    }
    // Without a hub the sale still takes the prizes and pays; only the board effect is missing.
    if (gameManager) {
        switch (r.reward) {
            case Reward::CoinShower:
                gameManager->RewardShower(false);
                break;
            case Reward::SpecialShower:
                gameManager->RewardShower(true);
                break;
            case Reward::BombThenSpecialShower:
                gameManager->ReleaseTheBomb();
                gameManager->RewardShower(true);
                break;
        }
    }
    if (r.raisesEveryMultiplier) {
        // The derived totals keep their old values until the next recompute.
        dogeValue += 0.25f;
        blackCoinValue += 0.25f;
        dashValue += 0.25f;
        ethereumValue += 0.25f;
        liteCoinValue += 0.25f;
    }
    // Comes after all counters and payouts have changed, so the check sees the finished trade. The
    // save is requested last for the same reason.
    if (ProgressCheck* achievements = progressCheck()) achievements->CheckAchievements();
    saveAfterTrade();
}

void Inventory::saveAfterTrade() {
    // A sale or a purchase is progress a kill must not take back.
    if (gameManager) gameManager->RequestSave();
}

void Inventory::SellGemStones() {
    sell(CollectionSet::Gems);
}
void Inventory::SellTypeA() {
    sell(CollectionSet::TypeA);
}
void Inventory::SellBitcoinMiner() {
    sell(CollectionSet::BitcoinMiner);
}
void Inventory::SellBlackStaker() {
    sell(CollectionSet::BlackcoinStaker);
}
void Inventory::SellLitecoinMiner() {
    sell(CollectionSet::LitecoinMiner);
}
void Inventory::SellEthereumMiner() {
    sell(CollectionSet::EthereumMiner);
}
void Inventory::SellDashMiner() {
    sell(CollectionSet::DashMiner);
}
void Inventory::SellDogeMiner() {
    sell(CollectionSet::DogeMiner);
}

int* Inventory::counterForPrizeTag(std::string_view tag) {
    // The pointer leads into prizeCounts, so the caller can change the counter directly. An
    // unknown tag gives null, unlike a lookup by key, which throws.
    const auto index = prizeIndexByTag(tag);
    return index ? &prizeCounts[*index] : nullptr;
}

namespace {
// Shared by the lookups by key, so a misspelt key fails with its name in the message instead of
// reaching a wrong counter.
std::size_t prizeIndexOrThrow(std::string_view key) {
    const auto index = prizeIndexByKey(key);
    if (!index) throw std::out_of_range("no prize is stored under " + std::string(key));
    return *index;
}
}  // namespace

int& Inventory::prizeCount(std::string_view key) {
    return prizeCounts[prizeIndexOrThrow(key)];
}

int Inventory::prizeCount(std::string_view key) const {
    return prizeCounts[prizeIndexOrThrow(key)];
}

Label* Inventory::prizeLabel(std::string_view key) const {
    return prizeLabels[prizeIndexOrThrow(key)];
}

std::vector<std::pair<std::string_view, std::variant<int, float>>> Inventory::storedValues() const {
    std::vector<std::pair<std::string_view, std::variant<int, float>>> out;
    out.reserve(kStoredFields.size());
    // This const overload reports the fields as they are: it neither replaces a non-finite value
    // nor touches lastGood_. A non-const Inventory selects the other overload, which does both.
    for (const StoredField& f : kStoredFields) out.emplace_back(f.key, valueOf(*this, f.field));
    return out;
}

std::vector<std::pair<std::string_view, const Label*>> Inventory::counterLabels() const {
    std::vector<std::pair<std::string_view, const Label*>> out;
    out.reserve(kPrizes.size());
    for (std::size_t i = 0; i < kPrizes.size(); ++i) out.emplace_back(kPrizes[i].key, prizeLabels[i]);
    return out;
}

// --- shop ----------------------------------------------------------------------------------------

int Inventory::nextPrice(int price, int step) {
    // Each purchase costs half as much again as the last, at least the upgrade's own step: a player who
    // shops keeps finding something to save for, and the upgrades stop short of running the board.
    if (step == 0) return price;  // the bomb, a one-off, keeps its price
    // Worked out in double and 64 bits, so growing a price near the largest int cannot overflow
    // before the clamp below.
    const auto grown = static_cast<std::int64_t>(std::ceil(static_cast<double>(price) * kPriceGrowth));
    // The step wins while prices are low. With step 5, a price of 4 becomes 9, since half as much
    // again is only 6, while a price of 20 becomes 30, since the step gives only 25.
    const std::int64_t next = std::max<std::int64_t>(std::int64_t{price} + step, grown);
    return static_cast<int>(std::min<std::int64_t>(next, std::numeric_limits<int>::max()));
}

void Inventory::buy(Upgrade upgrade) {
    const UpgradeRule& r = kUpgrades[static_cast<std::size_t>(upgrade)];
    // Copied before the field is raised, so the amount taken and the amount added to BitcoinsSpent
    // are both the price the player saw.
    const int price = this->*r.price;
    // A rule without a flag has no maximum, so only the price can refuse it.
    const bool maxedOut = r.maxedOut && this->*r.maxedOut;
    // Written as a negated >= so that a balance that is not a number is refused: each comparison
    // with NaN is false, and a plain < would let the purchase through.
    if (!(bitcoins >= static_cast<float>(price)) || maxedOut) {
        services().log().info("not enough Bitcoins");
        return;
    }
    bitcoins -= static_cast<float>(price);
    BitcoinsSpent += price;
    TimesBitcoinSpent += 1;
    this->*r.price = nextPrice(price, r.priceStep);
    // Raised before the follow-up, which derives from the new level. The bomb has no level to
    // raise.
    if (r.level) this->*r.level += 1;
    switch (r.followUp) {
        case FollowUp::RegenTimer:
            if (CoinRegeneration* regen = regeneration()) regen->UpdateTimer();
            break;
        case FollowUp::RegenTimerThenFlags:
            if (CoinRegeneration* regen = regeneration()) regen->UpdateTimer();
            CheckMaxedOutValues();
            break;
        case FollowUp::TotalThenFlags:
            // Only this upgrade's total has changed, so only it is recomputed, and it must be
            // current before the flags are tested. A WallTime going from 6 to 7 gives 15, which
            // sets MaxedOutWallTime.
            this->*r.total = this->*r.level + r.totalBase;
            CheckMaxedOutValues();
            break;
        case FollowUp::Bomb:
            if (gameManager) gameManager->ReleaseTheBomb();
            break;
    }
    if (ProgressCheck* achievements = progressCheck()) achievements->CheckAchievements();
    saveAfterTrade();
}

void Inventory::BuyMoreDrops() {
    buy(Upgrade::MoreDrops);
}
void Inventory::BuyQuickerDrops() {
    buy(Upgrade::QuickerDrops);
}
void Inventory::BuyMoreWalltime() {
    buy(Upgrade::MoreWalltime);
}
void Inventory::BuyMoreXpPerCoin() {
    buy(Upgrade::MoreXpPerCoin);
}
void Inventory::BuyMoreCoinsInCoinshower() {
    buy(Upgrade::MoreCoinsInCoinshower);
}
void Inventory::BuyBomb() {
    buy(Upgrade::Bomb);
}

// --- reward text, settings, quit, sign-in --------------------------------------------------------

void Inventory::EnableRewardText() {
    if (testText) testText->setActive(true);
}

void Inventory::SetVolume(float newValue) {
    // A slider gives finite values; anything else would silence the game for good once stored.
    if (!std::isfinite(newValue)) {
        services().log().info("Volume ignored: not a number");
        return;
    }
    volume = newValue;
    // Stored at once, because Volume is not among the stored fields and Save does not write it.
    services().prefs().setFloat("Volume", newValue);
}

void Inventory::LoadVolume() {
    PreferenceStore& prefs = services().prefs();
    if (prefs.hasKey("Volume")) {
        const float stored = prefs.getFloat("Volume");
        // Only the slider stores it, within 0..1; anything else is no volume the player chose.
        if (std::isfinite(stored) && stored >= 0.0f && stored <= 1.0f)
            volume = stored;
        else
            warnOnce("Volume", "Inventory: stored Volume " + formatFloat(stored) +
                                   " is outside 0..1; using " + formatFloat(volume));
    } else {
        volume = 0;  // an absent volume starts silent, as it always has
    }
    // Stored apart from the inventory batch, like the volume; ToggleVibrate writes it on each
    // change.
    enableVibrate = prefs.getInt("Vibrate");
    // Set directly: the change callback would store the value again during the load.
    if (slider) slider->value = std::clamp(volume, slider->minValue, slider->maxValue);
}

void Inventory::ToggleVibrate() {
    PreferenceStore& prefs = services().prefs();
    // Switches between 0 and 1 only. Any other value stays as it is, and nothing is stored.
    if (enableVibrate == 0) {
        enableVibrate = 1;
        prefs.setInt("Vibrate", 1);
    } else if (enableVibrate == 1) {
        enableVibrate = 0;
        prefs.setInt("Vibrate", 0);
    }
}

void Inventory::QuiteGame() {
    // The save has to come before quit. It goes through the hub, which saves more than the
    // inventory, so without a hub nothing is written and the game still closes.
    if (gameManager)
        gameManager->SaveGame();
    else
        services().log().info("Quit without a save: no game manager");
    services().app().quit();
}

void Inventory::CheckSignIn() {
    GameServiceClient* client = services().gameService;
    // loggedIn keeps its loaded value in this case, since no answer will come to replace it.
    if (!client) {
        services().log().info("No game service: sign-in skipped");
        return;
    }
    // The answer may arrive after this object is gone. A weak pointer lets the callback notice
    // that without itself keeping lifetime_ alive, as a shared copy would.
    std::weak_ptr<int> alive = lifetime_;
    client->authenticate([this, alive](bool success) {
        // Must stay ahead of every use of a member, because `this` may already dangle when the
        // callback runs.
        if (alive.expired()) return;
        // A failed sign-in turns a loaded 1 into 0. If that is then saved, the next Load does not
        // try to sign in.
        loggedIn = success ? 1 : 0;
    });
}

}  // namespace cp
