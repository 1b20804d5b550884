#pragma once
// What the hub, the inventory and the collectors ask of the board's other parts. Each is a small
// interface declared here and implemented by a component in a folder above (the pusher and walls in
// board/, the inventory, the save and regeneration managers in persistence/, achievements in
// online/); the board builder, which knows them all, hands them over, so no folder includes one
// above it. A null entry is a board without that part: the call does nothing.

#include <string>

namespace cp {

/// The pusher (board/pusher.hpp).
class PusherDrive {
  public:
    virtual void InitPusherData() = 0;
    virtual void SetPusherSpeed(float newSpeed) = 0;

  protected:
    ~PusherDrive() = default;
};

/// The walls a wall coin raises (board/walls.hpp).
class WallDrive {
  public:
    virtual void MoveWalls(float durat, float speed) = 0;

  protected:
    ~WallDrive() = default;
};

/// What the hub reads from and adds to the inventory (inventory/inventory.hpp).
class HubLedger {
  public:
    /// Experience earned, added to the lifetime total.
    virtual void addLifetimeXp(int xp) = 0;
    /// Wall-time and shower-size upgrades bought so far.
    virtual int wallTimeUpgrades() const = 0;
    virtual int showerUpgrades() const = 0;

  protected:
    ~HubLedger() = default;
};

/// The board snapshot (persistence/save_manager.hpp).
class BoardStore {
  public:
    virtual void LoadAllCoinsAndPrizesOnGround() = 0;
    /// Why the stored board could not be loaded; empty when it was (or none was expected).
    virtual const std::string& boardLost() const = 0;
    virtual void BeginFirstPlay(bool keepOldSnapshot) = 0;
    /// False when the save failed (the reason is on the save manager).
    virtual bool SaveAllData() = 0;
    virtual bool RequestSave() = 0;

  protected:
    ~BoardStore() = default;
};

/// The drop regeneration (persistence/regen_manager.hpp).
class CoinRegeneration {
  public:
    /// Coins regenerated while the game was closed.
    virtual int GetTotalCoinRegenOffline() = 0;
    /// Restarts the countdown after an upgrade changed its interval or ceiling.
    virtual void UpdateTimer() = 0;
    virtual float onlineIntervalSeconds() const = 0;
    virtual int onlineMaxCoins() const = 0;

  protected:
    ~CoinRegeneration() = default;
};

/// The achievements, checked after anything that may unlock one (online/achievements.hpp).
class ProgressCheck {
  public:
    virtual void CheckAchievements() = 0;

  protected:
    ~ProgressCheck() = default;
};

/// The parts of one board, filled by the board builder before its first frame.
struct BoardContext {
    PusherDrive* pusher = nullptr;
    WallDrive* walls = nullptr;
    HubLedger* ledger = nullptr;
    BoardStore* store = nullptr;
    CoinRegeneration* regeneration = nullptr;
    ProgressCheck* achievements = nullptr;
};

}  // namespace cp
