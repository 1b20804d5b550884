#pragma once
// Makes a board survive the end of the program: the board snapshot file, the regeneration time
// stamp and the inventory keys are written together and read back at the start of a resumed game.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/game_data.hpp"
#include "platform/math.hpp"
#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class Inventory;
class RegenManagerScript;
class CoinsManagerScript;
class PrizesManagerScript;

class SaveManagerScript : public Component {
  public:
    using GameData = cp::GameData;

    void awake() override;
    void onApplicationPause(bool paused) override;

    /// Writes the snapshot, the time stamp and the inventory. False when the snapshot could not be
    /// written (the previous good one stays).
    bool SaveAllData();
    void LoadAllCoinsAndPrizesOnGround();
    /// Reads the snapshot and applies it; a damaged file applies nothing and is kept aside.
    bool LoadFile();
    void CreateCoins(const std::vector<std::string>& gocointag, const std::vector<std::string>& gocoinpos,
                     const std::vector<std::string>& gocoinrot);
    void CreatePrizes(const std::vector<std::string>& goprizetag, const std::vector<std::string>& goprizepos,
                      const std::vector<std::string>& goprizerot);
    TemplateRef GetCoinGameobjectFromTag(const std::string& tag) const;
    TemplateRef GetPrizeGameobjectFromTag(const std::string& tag) const;
    static std::string Vector3ToString(Vec3 v);
    static Vec3 Vector3FromString(const std::string& text);

    /// The snapshot as it would be written now.
    GameData snapshot() const;
    /// The data directory's snapshot file; its backup is the same path with ".bak" appended.
    std::filesystem::path snapshotPath() const;
    static constexpr std::string_view kSnapshotFileName = "gameSave.dat";

    GameManagerScript* gameManagerScript = nullptr;
    Inventory* inventory = nullptr;
    /// Stores the regeneration time stamp at each save; on the same object.
    RegenManagerScript* regenManager = nullptr;

  private:
    struct ReadOutcome {
        std::optional<GameData> data;
        std::string error;
        /// The file could not be read at all (an I/O error), as opposed to read but damaged.
        bool unreadable = false;
    };
    /// Reads and checks everything a load would apply, tags included.
    ReadOutcome readSnapshot(const std::filesystem::path& path) const;
    CoinsManagerScript* coinTable() const;
    PrizesManagerScript* prizeTable() const;
};

}  // namespace cp
