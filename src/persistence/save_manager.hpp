#pragma once
// Makes a board survive the end of the program: the board snapshot file, the regeneration time
// stamp and the inventory keys are one save, whole or not at all. The file is written first (the
// previous one kept as its backup); then one store transaction holds the inventory, the time stamp
// and the digest of the file it belongs with. A load takes the file whose digest the store holds,
// so a save cut short anywhere loads as the previous save, never as a new board with an old inventory.
// The autosave and the saves after a trade write the file off the game thread when the services have
// somewhere to run it; the store transaction follows on the game thread once the file is written.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/board_context.hpp"
#include "persistence/game_data.hpp"
#include "persistence/restore_plan.hpp"
#include "platform/math.hpp"
#include "platform/scene.hpp"
#include "platform/services.hpp"

namespace cp {

class GameManagerScript;
class Inventory;
class RegenManagerScript;
class CoinsManagerScript;
class PrizesManagerScript;

class SaveManagerScript : public Component, public BoardStore {
  public:
    using GameData = cp::GameData;

    void awake() override;
    void start() override;
    void update() override;
    void onApplicationPause(bool paused) override;
    void onDestroy() override;

    /// Writes the whole save. False (and a log line) when any part could not be written; then the
    /// previous whole save is what the next start loads. Refused until the board has loaded.
    bool SaveAllData() override;
    /// The same whole save without holding up the frame: the snapshot is taken now, its file is
    /// written in the background and the inventory taken with it is stored on a later frame. Asked
    /// for while a save is being written, it is made once that one is stored. False when refused.
    bool RequestSave() override;
    /// True while a requested save's file is being written or waits to be stored.
    bool saveInFlight() const { return inFlight_ != nullptr; }
    /// Waits for the save in flight, if any, and stores its inventory: from then on the store and
    /// the file are a whole save again. False when that save failed.
    bool FinishSave();
    /// A first play: an existing snapshot (and its backup) is moved aside and kept, never saved
    /// over; from now on the board may save.
    void BeginFirstPlay(bool keepOldSnapshot) override;
    /// True once the board was loaded or set up for a first play: only then may it save.
    bool loaded() const { return loaded_; }
    /// Why the last save failed, in words a player reads ("the disk is full"); empty while the last
    /// save went well or none was tried. The board shows it until a save succeeds.
    const std::string& saveProblem() const { return saveProblem_; }
    /// Set when a player the store says has saved a board had none to load: why, in a player's words
    /// ("the board file is missing"). The load then started a fresh board and kept the lifetime
    /// values; the board says so.
    const std::string& boardLost() const override { return boardLost_; }
    void LoadAllCoinsAndPrizesOnGround() override;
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
    /// Store key of the digest of the snapshot file that the stored inventory belongs with.
    static constexpr std::string_view kDigestKey = "SaveDigest";
    /// Seconds of play between two saves.
    static constexpr float kAutosaveSeconds = 60.0f;
    /// The digest as stored: "fnv1a64:<16 hex digits>:<size>".
    static std::string digestOf(std::span<const std::uint8_t> bytes);

    GameManagerScript* gameManagerScript = nullptr;
    Inventory* inventory = nullptr;
    /// Stores the regeneration time stamp at each save; on the same object.
    RegenManagerScript* regenManager = nullptr;

  private:
    /// One save as taken on the game thread: the file's bytes and the store batch that goes with them.
    struct PreparedSave {
        std::vector<std::uint8_t> bytes;
        std::vector<std::pair<std::string, PrefValue>> batch;
        bool keepBackup = true;
        /// The file's digest, and wallet, experience and currency of the save, for the log.
        std::string digest;
        std::string summary;
        /// The write's outcome; set by whoever wrote the file, read only once the write is done.
        Status written;
    };
    /// Nothing when the save is refused (with a log line).
    std::unique_ptr<PreparedSave> prepareSave();
    /// After the file was written (or failed): stores the batch with the file's digest.
    bool storeWith(const PreparedSave& save);
    /// Records a failed save: its first failure (or a new reason) is a warning, the same one again
    /// only a debug line, so a session that cannot save says so once.
    void failed(const std::string& words, const std::string& detail);

    struct ReadOutcome {
        Result<GameData> data;
        /// The file could not be read at all (an I/O error), as opposed to read but damaged.
        bool unreadable = false;
        std::string digest;
    };
    /// Reads and checks the stream; the tags are the restore plan's business.
    ReadOutcome readSnapshot(const std::filesystem::path& path) const;
    void restore(const GameData& data);
    /// Creates the pieces a load would restore; the plan says what it left out.
    RestorePlan createPlanned(const GameData& data);
    bool knownTag(bool prize, const std::string& tag) const;

    bool loaded_ = false;
    std::string saveProblem_;
    std::string boardLost_;
    /// Why the last LoadFile applied nothing, in a player's words.
    std::string notLoaded_;
    /// Refuses every save of this board (and says why) when reads of the store failed since
    /// `before` failed reads: what the board holds may be 0s in place of the player's progress.
    bool refuseAfterFailedReads(int before);
    /// After a load that found no board for a returning player: the starting wallet and the
    /// lifetime experience.
    void startFreshBoard();
    /// False while the file under the snapshot's name has no inventory stored with it (a save
    /// was cut short after the file was written): then the backup is the paired file and must stay.
    bool mainIsPaired_ = true;
    /// The save whose file is being written; shared with the job writing it.
    std::shared_ptr<PreparedSave> inFlight_;
    /// A save was asked for while one was in flight: made as soon as that one is stored.
    bool saveWanted_ = false;
    CoinsManagerScript* coinTable() const;
    PrizesManagerScript* prizeTable() const;
};

}  // namespace cp
