#pragma once
// The hub of a board scene: start-up (first play or resumed game), the wallet, experience and levels,
// the board's tuning values and the board effects that special coins, sales and purchases set off.
// Rules that stand on their own (the level table) live in small classes beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/board_context.hpp"
#include "core/hub_tuning.hpp"
#include "core/level_table.hpp"
#include "platform/audio.hpp"
#include "platform/gui.hpp"
#include "platform/scene.hpp"

namespace cp {

class CoinsManagerScript;
class PrizesManagerScript;

/// Four shared scene references the scene supplies beside the hub.
class PublicObjects : public Component {
  public:
    TemplateRef nuke;
    GameObject* ShowerZone = nullptr;
    TemplateRef ShowerEffect;
    GameObject* TimeLeft = nullptr;
};

/// Counts of board effects started, for reports.
struct EffectCounts {
    int wallsRaised = 0;
    int prizesSpawned = 0;
    int jokers = 0;
    int bigCoins = 0;
    int bombs = 0;
    int explosions = 0;
    int valueDoublings = 0;
    int xpDoublings = 0;
    int showers = 0;
    int showersDropped = 0;
    int specialShowers = 0;
    int expansions = 0;
};

class GameManagerScript : public Component {
  public:
    // The first-play panel reads "firstPlay" before the hub writes it; the achievements client is
    // activated before the hub's load can sign in.
    static constexpr int kExecutionOrder = 0;

    GameObject* ground = nullptr;
    GameObject* walls = nullptr;
    GameObject* pusher = nullptr;
    GameObject* tapHereZone = nullptr;
    /// The board's other parts, handed over by its builder before the first frame.
    BoardContext board;
    /// The board's tuning, set whole from its recipe.
    HubTuning tuning;
    TemplateRef bigCoinGo;
    TemplateRef nuke;
    GameObject* showerZone = nullptr;
    /// Coins a level-up pays: this for levels 2 to 5, and this times (level - 4) from level 6 on.
    int levelUpCoins = 10;
    /// The largest size the expander grows a coin to, as a multiple of its template's scale.
    float expanderCeiling = 2.25f;
    bool useSave = false;
    bool manageXP = false;
    int playerActualCoins = 0;
    std::vector<int> XpPerLevel;
    Label* coinText = nullptr;
    Label* xpTotalToNextLevelText = nullptr;
    Label* xpCurrentToNextLevelText = nullptr;
    Image* loadingBar = nullptr;
    Label* playerLevelText = nullptr;
    int playerLevel = 0;
    Label* timerOnlineText = nullptr;
    GameObject* effectZone = nullptr;
    TemplateRef showerEffect;
    ClipRef wallUpSound;
    ClipRef wallDownSound;
    ClipRef tapEmptySound;
    bool EnableSound = false;
    PrizesManagerScript* prizeManagerScript = nullptr;
    CoinsManagerScript* coinManagerScript = nullptr;

    void awake() override;
    void start() override;

    // Wallet and experience. What the player is paid is multiplied by the value multiplier; a cost
    // (a negative amount) is taken as it is. The wallet stays within 0 and the largest int whatever
    // is added, reset or restored: an amount that would take it below 0 leaves it at 0 and is logged.
    void SetPlayerActualCoins(int coinsToAdd);
    void SetPlayerActualCoins(int coinsToAdd, bool resetPreviousValue);
    /// Takes `cost` coins when the wallet covers them, unmultiplied; false and nothing taken when not.
    bool SpendPlayerCoins(int cost);
    int GetPlayerActualCoins() const { return playerActualCoins; }
    void SetplayerXP(int xPToAdd);
    void SetplayerXp(int xpToAdd, bool resetPreviousXp);
    int GetplayerXP() const { return playerXP; }
    void CheckLevel();
    /// Coins reaching `level` pays (before any multiplier).
    int levelUpReward(int level) const;
    void Pause();
    void UnPause();
    void EnableCoinSound() { EnableSound = true; }
    void SaveGame();
    /// A whole save that does not hold up the frame (SaveManagerScript::RequestSave).
    void RequestSave();
    void LoadGame();

    // Board effects.
    void SetPusherSpeed();
    void SetGroundCaract();
    std::vector<GameObject*> FindAllCoinsOnTheGround() const;
    std::vector<GameObject*> FindAllPrizesOnTheGround() const;
    std::vector<GameObject*> FindAllCoinsAndPrizesOnTheGround() const;
    Vec3 RandPosInAZone(GameObject* goZone);
    void CreateEffect(const TemplateRef& effectGO);
    void MoveWalls();
    /// How long raised walls stay up with the wall-time upgrades bought so far.
    float wallDurationWithUpgrade() const;
    /// How many coins a shower drops with the shower upgrades bought so far, on average.
    float showerCoinsWithUpgrade() const;
    void SpawnOnePrize();
    void TransformXCoins();
    void CreateTheBigCoin();
    void ReleaseTheBomb();
    void DoublepXPTime();
    void DoublepValueTime();
    void CoinShower();
    void SpecialCoinShower();
    /// The shower a sold set sets off: `rewardShowerCoins` coins when the board gives that, else a
    /// shower as any other.
    void RewardShower(bool special);
    void CoinExpander();

    Routine MultiplXpTime(int multiplicator);
    Routine MultiplValueTime(int multiplicator);
    Routine CreateCoinShower(int coins);
    Routine CreateSpecialCoinShower(int coins);

    // Read by other components and by reports.
    int XPMultipactor = 1;
    int valueMultipactor = 1;
    int playerXP = 0;
    int xpTotalToNextLevel = 0;
    int xpCurrentToNextLevel = 0;
    float realWallDuration = 0;
    int realShowerCoinNumber = 0;
    bool showerOn = false;
    Vec3 showerPosition{3.2f, 8, 0};
    std::vector<int> levelCapTab;
    EffectCounts effects;
    /// Wallet coins level-ups paid, for reports.
    long long levelUpCoinsPaid = 0;

  private:
    void UpdateXPUI();
    void PlayerLevelUp();
    void CreateLevelCapTab();
    void updateCoinLabel();
    /// Pays each level from `before` + 1 to the current one, once each, as it is earned.
    void payLevelUps(int before);
    /// The one place the wallet changes.
    void setWallet(std::int64_t coins);
    GameObject& spawn(const TemplateRef& tpl, Vec3 position);
    /// The whole coins of the next shower; the fraction of the average is carried to the one after.
    int nextShowerCoins();
    /// Starts a shower of `coins`, or of the board's shower size with its upgrades.
    void startShower(bool special, std::optional<int> coins);

    float showerCarry_ = 0;
};

}  // namespace cp
