#pragma once
// Everything the player owns off the board: currency, currency multipliers, prize counters of the
// eight collection sets, upgrade levels and prices, statistics, settings and the sign-in flag. It
// saves itself to the preference store and refreshes the inventory and shop labels every frame.

#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/board_context.hpp"
#include "inventory/prizes.hpp"
#include "inventory/shop_prices.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"
#include "platform/services.hpp"

namespace cp {

class GameManagerScript;

class Inventory : public Component, public HubLedger {
  public:
    using CollectionSet = cp::CollectionSet;

    GameObject* testText = nullptr;
    float bitcoins = 0;
    Label* uiBitcoins = nullptr;
    Slider* slider = nullptr;
    int enableVibrate = 1;
    float volume = 1.0f;
    float blackCoinValue = 1.0f;
    float liteCoinValue = 1.0f;
    float ethereumValue = 1.0f;
    float dashValue = 1.0f;
    float dogeValue = 1.0f;
    Label* uiBlackcoinValue = nullptr;
    Label* uiLitecoinValue = nullptr;
    Label* uiEthereumValue = nullptr;
    Label* uiDashValue = nullptr;
    Label* uiDogeValue = nullptr;
    Label* uiCurrentMaxDrops = nullptr;
    Label* uiCurrentCoinsInShower = nullptr;
    Label* uiCurrentTimeToRegenerate = nullptr;
    Label* uiCurrentXPperCoin = nullptr;
    Label* uiCurrentWallTime = nullptr;
    /// A fresh board's prices; a saved game's prices replace them on load.
    void setStartingPrices(const ShopPrices& p) {
        BuyMoreDropsPrice = p.moreDrops;
        BuyQuickerDropsPrice = p.quickerDrops;
        BuyMoreWalltimePrice = p.moreWallTime;
        BuyMoreXpPerCoinPrice = p.moreXpPerCoin;
        BuyMoreCoinsInCoinshowerPrice = p.moreCoinsInShower;
        BuyBombPrice = p.bomb;
    }
    int BuyMoreDropsPrice = 0;
    Label* uiBuyMoreDropsPrice = nullptr;
    int BuyMoreWalltimePrice = 0;
    Label* uiBuyMoreWalltimePrice = nullptr;
    int BuyBombPrice = 0;
    Label* uiBuyBombPrice = nullptr;
    int BuyQuickerDropsPrice = 0;
    Label* uiBuyQuickerDropsPrice = nullptr;
    int BuyMoreCoinsInCoinshowerPrice = 0;
    Label* uiBuyMoreCoinsInCoinshowerPrice = nullptr;
    int BuyMoreXpPerCoinPrice = 0;
    Label* uiBuyMoreXpPerCoinPrice = nullptr;
    int MaxDrops = 0;
    int CoinsInCoinshower = 0;
    int TimeToRegenerate = 0;
    int XPperCoin = 0;
    int WallTime = 0;
    bool MaxedOutShower = false;
    bool MaxedOutRegenerationTime = false;
    bool MaxedOutXP = false;
    bool MaxedOutWallTime = false;

    /// The prize counters and their labels (null where the scene has none), indexed as kPrizes.
    std::array<int, kPrizeCount> prizeCounts{};
    std::array<Label*, kPrizeCount> prizeLabels{};

    int XPcollected = 0;
    Label* uiXPcollected = nullptr;
    int BitcoinsSpent = 0;
    Label* uiBitcoinsSpent = nullptr;
    int CollectionsSold = 0;
    Label* uiCollectionsSold = nullptr;
    int CoinsCollected = 0;
    Label* uiCoinsCollected = nullptr;
    int TimesBitcoinSpent = 0;
    int loggedIn = 0;

    // Derived values; recomputed by UpdateValues, CheckMaxedOutValues and the purchases only.
    float totalBlackCoinValue = 0;
    float totalLiteCoinValue = 0;
    float totalEthereumValue = 0;
    float totalDashValue = 0;
    float totalDogeValue = 0;
    int TotalCoinsInShower = 0;
    int TotalXPperCoin = 0;
    int TotalWallTime = 0;

    void awake() override;
    void start() override;
    void update() override;

    /// False (and a log line) when the store refused the batch; then nothing of it was stored.
    bool Save();
    /// The 54 stored keys with their values, in store order, as Save writes them; a float that is
    /// not finite is put back to its last good value first, with a warning.
    std::vector<std::pair<std::string, PrefValue>> storedValues();
    void Load();
    void UpdateValues();
    void CheckMaxedOutValues();

    // Sales of collection sets.
    void SellGemStones();
    void SellTypeA();
    void SellBitcoinMiner();
    void SellBlackStaker();
    void SellLitecoinMiner();
    void SellEthereumMiner();
    void SellDashMiner();
    void SellDogeMiner();

    // Upgrade shop.
    void BuyMoreDrops();
    void BuyQuickerDrops();
    void BuyMoreWalltime();
    void BuyMoreXpPerCoin();
    void BuyMoreCoinsInCoinshower();
    void BuyBomb();

    void EnableRewardText();
    void SetVolume(float newValue);
    void LoadVolume();
    void ToggleVibrate();
    void QuiteGame();
    void CheckSignIn();

    /// The counter a prize tag raises at the collector, or nullptr for any other tag.
    int* counterForPrizeTag(std::string_view tag);
    /// The counter stored under `key` (a kPrizes key); throws std::out_of_range for any other.
    int& prizeCount(std::string_view key);
    int prizeCount(std::string_view key) const;
    /// The label of the counter stored under `key`; throws std::out_of_range for any other key.
    Label* prizeLabel(std::string_view key) const;

    /// Every value the inventory keeps in the store, under its store key, in the order Save writes
    /// them; for reports and tools.
    std::vector<std::pair<std::string_view, std::variant<int, float>>> storedValues() const;
    /// Each prize counter's label (null where the scene has none), under the counter's store key.
    std::vector<std::pair<std::string_view, const Label*>> counterLabels() const;

    /// True when each of the set's four counters is at least 1, that is when its sale would go ahead.
    bool canSell(CollectionSet set) const;
    /// Sells the set when it can; false (nothing changed, a log line) when a piece is missing.
    bool sellSet(CollectionSet set);

    /// One upgrade of the shop as a buyer sees it (the bomb is a one-off and not among them).
    struct UpgradeOffer {
        const char* name;
        int price;
        bool maxedOut;
        void (Inventory::*buy)();
    };
    /// How much dearer each purchase of an upgrade makes the next.
    static constexpr double kPriceGrowth = 1.5;
    /// The price after a purchase at `price`: `kPriceGrowth` times it, at least `step` more.
    static int nextPrice(int price, int step);
    /// The five upgrades in the shop's order.
    std::vector<UpgradeOffer> upgradeOffers() const;
    /// True when the currency covers an upgrade that is not at its maximum: the shop's badge.
    bool upgradeAffordable() const;

    /// The Inventory on the scene object tagged kGameController, or nullptr.
    static Inventory* find(const Scene& scene);

    GameManagerScript* gameManager = nullptr;

    void addLifetimeXp(int xp) override { XPcollected += xp; }
    int wallTimeUpgrades() const override { return WallTime; }
    int showerUpgrades() const override { return CoinsInCoinshower; }

  private:
    // The board's parts as its builder handed them to the hub; null without a hub.
    CoinRegeneration* regeneration() const;
    ProgressCheck* progressCheck() const;
    enum class Upgrade { MoreDrops, QuickerDrops, MoreWalltime, MoreXpPerCoin, MoreCoinsInCoinshower, Bomb };
    void sell(CollectionSet set);
    void buy(Upgrade upgrade);
    void rememberConstructionValues();
    void saveAfterTrade();
    void loadStoredValues(PreferenceStore& prefs);
    void warnOnce(std::string_view key, const std::string& line);

    // Per stored key: the value the board starts with, and the last value loaded or stored.
    std::vector<PrefValue> constructionValues_;
    std::vector<PrefValue> lastGood_;
    std::set<std::string, std::less<>> warnedKeys_;

    // Sign-in callbacks arrive later; they hold a weak reference to this and do nothing once it is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace cp
