#include "persistence/save_manager.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include "core/game_manager.hpp"
#include "core/piece_tables.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "persistence/regen_manager.hpp"
#include "persistence/restore_plan.hpp"
#include "persistence/vector_text.hpp"
#include "pieces/blasts.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/prize_basic.hpp"
#include "platform/engine.hpp"
#include "platform/files.hpp"
#include "platform/hash.hpp"

namespace cp {

namespace fs = std::filesystem;

namespace {

// The shortest text that reads back as the same float.
std::string floatText(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// NaN fails isfinite just as both infinities do, so one bad component is enough to reject the
// vector.
bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Pieces this frame has already taken off the board (collected or lost) are not saved, so a save
// between the credit and the end-of-frame removal cannot bring them back. A template listed twice in
// a table must not save its pieces twice either, or every load would double them.
void addPieces(const std::vector<GameObject*>& pieces, std::vector<std::string>& tags,
               std::vector<std::string>& positions, std::vector<std::string>& rotations,
               std::unordered_set<std::uint64_t>& seen, Services& services) {
    for (GameObject* piece : pieces) {
        if (!piece || piece->pendingRemoval()) continue;
        const ObjectId id = piece->id();
        // The index fills the upper 32 bits and the generation the lower: index 3, generation 2
        // gives 0x0000000300000002. Including the generation keeps a new object in a reused slot
        // from being taken for the old one. insert reports false in second when the key was
        // already there.
        if (!seen.insert(std::uint64_t{id.index} << 32 | id.generation).second) continue;
        const Vec3 position = piece->position();
        const Vec3 euler = piece->eulerAngles();
        // Tested before the first push_back: tag, position and rotation are matched by index, so a
        // piece must enter all three lists or none.
        if (!finite(position) || !finite(euler)) {
            services.log().warning("Not saving piece \"" + piece->tag() + "\": its transform is not finite");
            continue;
        }
        tags.push_back(piece->tag());
        positions.push_back(vector3ToString(position));
        rotations.push_back(vector3ToString(euler));
    }
}

}  // namespace

void SaveManagerScript::awake() {
    GameObject* controller = contract::hubObject(scene());
    if (!controller) {
        services().log().warning("SaveManagerScript: no object tagged GameController");
        return;
    }
    gameManagerScript = controller->getComponent<GameManagerScript>();
    inventory = controller->getComponent<Inventory>();
    regenManager = getComponent<RegenManagerScript>();
    if (!gameManagerScript)
        services().log().warning("SaveManagerScript: GameController has no GameManagerScript");
    if (!inventory) services().log().warning("SaveManagerScript: GameController has no Inventory");
}

void SaveManagerScript::start() {
    // On game time: a paused or frozen board does not save for nothing.
    invokeRepeating(kAutosaveSeconds, kAutosaveSeconds, [this] {
        // The test keeps the timer quiet before a board is in place; prepareSave would otherwise
        // log a refusal on each tick. The first tick comes after 60 seconds, the next at 120.
        if (loaded_) RequestSave();
    });
}

void SaveManagerScript::update() {
    BackgroundWork* background = services().background;
    // Polls instead of blocking: while the job is still writing, the frame goes on and the save
    // stays in flight.
    if (!inFlight_ || (background && !background->done())) return;
    FinishSave();
    if (saveWanted_) {
        // Cleared before the new request, which finds inFlight_ empty and takes the board as it is
        // now. However many requests came in during the write, they end in this single save.
        saveWanted_ = false;
        RequestSave();
    }
}

void SaveManagerScript::onApplicationPause(bool paused) {
    // Saved on the spot and not through RequestSave, whose store step waits for a later update
    // that a suspended program may never get.
    if (paused) SaveAllData();
}

void SaveManagerScript::onDestroy() {
    // The job holds the file service: it must not outlive the board, and its save is stored whole.
    FinishSave();
}

std::string SaveManagerScript::digestOf(std::span<const std::uint8_t> bytes) {
    const std::uint64_t h = Fnv1a64::of(bytes);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return "fnv1a64:" + std::string(hex) + ":" + std::to_string(bytes.size());
}

void SaveManagerScript::BeginFirstPlay(bool keepOldSnapshot) {
    // "firstPlay" may have read as 0 only because the store could not be read: this is then no first
    // play, and saving it would replace the player's progress.
    if (refuseAfterFailedReads(0)) return;
    loaded_ = true;
    Files& files = services().files();
    if (!keepOldSnapshot) return;
    // A missing or new store next to a board means progress the store lost, not a new player's
    // board: it is kept under another name for the player or a developer to bring back.
    for (const fs::path& path : {snapshotPath(), backupPathOf(snapshotPath())}) {
        if (!files.exists(path)) continue;
        if (auto aside = files.moveAside(path, "before-first-play"))
            services().log().warning("First play: the existing board snapshot " + path.string() +
                                     " was kept as " + aside->string());
        else
            services().log().warning("First play: could not move the existing board snapshot " +
                                     path.string() + " aside; this session will not save over it");
    }
    if (files.exists(snapshotPath())) loaded_ = false;
}

fs::path SaveManagerScript::snapshotPath() const {
    Files& files = services().files();
    return files.dataDirectory() / kSnapshotFileName;
}

GameData SaveManagerScript::snapshot() const {
    GameData data;
    if (!gameManagerScript) return data;
    // One set serves both calls, so a piece found among the coins and again among the prizes is
    // saved once, as a coin.
    std::unordered_set<std::uint64_t> seen;
    addPieces(gameManagerScript->FindAllCoinsOnTheGround(), data.goCoinTag, data.goCoinPos, data.goCoinRot,
              seen, services());
    addPieces(gameManagerScript->FindAllPrizesOnTheGround(), data.goPrizeTag, data.goPrizePos,
              data.goPrizeRot, seen, services());
    data.coin = gameManagerScript->playerActualCoins;
    data.xp = gameManagerScript->playerXP;
    return data;
}

std::unique_ptr<SaveManagerScript::PreparedSave> SaveManagerScript::prepareSave() {
    Services& s = services();
    const char* refused = nullptr;
    if (!loaded_)
        refused = "the board has not loaded yet, and saving it would replace the player's progress";
    else if (!gameManagerScript)
        refused = "no GameManagerScript";
    else if (!inventory)
        refused = "no Inventory";
    if (refused) {
        s.log().warning(std::string("Not saved: ") + refused);
        return nullptr;
    }
    const GameData data = snapshot();
    if (Status valid = validateGameData(data); !valid) {
        failed("the board could not be put into a file", valid.message());
        return nullptr;
    }
    auto save = std::make_unique<PreparedSave>();
    save->bytes = writeGameData(data);
    // Taken with the board, not when the file is done: the store must hold what the file shows.
    save->batch = inventory->storedValues();
    if (regenManager)
        save->batch.emplace_back(std::string(kRegenTimeStampKey), regenManager->TimeStampText());
    save->batch.emplace_back("firstPlay", 1);
    save->digest = digestOf(save->bytes);
    save->batch.emplace_back(std::string(kDigestKey), save->digest);
    save->summary = "wallet " + std::to_string(data.coin) + ", experience " + std::to_string(data.xp) +
                    ", currency " + floatText(inventory->bitcoins);
    // While the file under the name has no inventory of its own, the backup is the paired one and stays.
    save->keepBackup = mainIsPaired_;
    return save;
}

bool SaveManagerScript::storeWith(const PreparedSave& save) {
    Services& s = services();
    if (!save.written) {
        failed(save.written.advice().empty() ? "the board file could not be written" : save.written.advice(),
               save.written.message());
        return false;
    }
    // The kill runs read these two lines to know which save was whole when the program died.
    s.log().debug("Storing save " + save.digest + " (" + save.summary + ")");
    if (!s.prefs().setMany(save.batch)) {
        mainIsPaired_ = false;
        std::string words = s.prefs().writeProblem();
        failed(words.empty() ? "the preference store refused the write" : words,
               "the preference store refused the inventory; the board file just written is set aside at "
               "the next load");
        return false;
    }
    s.log().debug("Stored save " + save.digest);
    mainIsPaired_ = true;
    if (!saveProblem_.empty()) {
        s.log().info("Progress is saved again");
        saveProblem_.clear();
    }
    return true;
}

void SaveManagerScript::failed(const std::string& words, const std::string& detail) {
    Log& log = services().log();
    const std::string line = "Not saved, the previous save is kept whole: " + words + " (" + detail + ")";
    if (words != saveProblem_)
        log.warning(line);
    else
        log.debug(line);
    saveProblem_ = words;
}

bool SaveManagerScript::SaveAllData() {
    // The save in flight is stored first: the file-then-store order holds for every save.
    FinishSave();
    // This save takes the current board, so it also covers a request that was waiting. The result
    // of FinishSave above is not checked: a failed earlier save does not stop this one.
    saveWanted_ = false;
    std::unique_ptr<PreparedSave> save = prepareSave();
    if (!save) return false;
    save->written = services().files().writeAtomic(snapshotPath(), save->bytes, save->keepBackup);
    return storeWith(*save);
}

bool SaveManagerScript::RequestSave() {
    // True here means the request was noted, not that anything has been written; update picks it
    // up.
    if (inFlight_) {
        saveWanted_ = true;
        return true;
    }
    BackgroundWork* background = services().background;
    // With nowhere to run the job, the save is made completely before returning, and the result is
    // that of the whole save.
    if (!background) return SaveAllData();
    std::unique_ptr<PreparedSave> prepared = prepareSave();
    if (!prepared) return false;
    inFlight_ = std::move(prepared);
    // The job works from its captures and does not touch this component: it shares the prepared
    // save, and the path was worked out here on the game thread. Its one write to shared data is
    // the written status, which the game thread reads after done() or wait().
    background->start([save = inFlight_, files = services().files.get(), path = snapshotPath()] {
        save->written = files->writeAtomic(path, save->bytes, save->keepBackup);
    });
    return true;
}

bool SaveManagerScript::FinishSave() {
    if (!inFlight_) return true;
    // Must come before storeWith, which reads the status the job sets.
    if (BackgroundWork* background = services().background) background->wait();
    // Taken out of the member first, so that saveInFlight() is already false while the batch is
    // being stored.
    const std::shared_ptr<PreparedSave> save = std::move(inFlight_);
    inFlight_.reset();
    return storeWith(*save);
}

bool SaveManagerScript::refuseAfterFailedReads(int before) {
    if (services().prefs().failedReads() <= before) return false;
    loaded_ = false;
    saveProblem_ = "the preference store could not be read";
    services().log().warning(
        "The preference store could not be read at the start of this board: it is "
        "played without saving, so that the progress stored there is not replaced");
    return true;
}

void SaveManagerScript::LoadAllCoinsAndPrizesOnGround() {
    FinishSave();
    loaded_ = true;
    const int failedBefore = services().prefs().failedReads();
    const bool restored = LoadFile();
    if (inventory)
        inventory->Load();
    else
        services().log().warning("Inventory not loaded: SaveManagerScript has no Inventory");
    // An inventory that read as 0 only because the store could not be read must never be saved.
    if (refuseAfterFailedReads(failedBefore)) return;
    // The store holds the digest of a board only once a whole save was made: then no board to load
    // means the board was lost, not that there never was one.
    if (!restored && services().prefs().getInt("firstPlay") != 0 && services().prefs().hasKey(kDigestKey))
        startFreshBoard();
}

void SaveManagerScript::startFreshBoard() {
    if (!gameManagerScript) return;
    boardLost_ = notLoaded_.empty() ? "the board file could not be used" : notLoaded_;
    // The store's lifetime experience keeps the level; the wallet is a new board's.
    const int xp = inventory ? std::max(inventory->XPcollected, 0) : 0;
    gameManagerScript->SetPlayerActualCoins(gameManagerScript->tuning.startingCoin, true);
    gameManagerScript->SetplayerXp(xp, true);
    services().log().warning(
        "The store says this player has played, but " + boardLost_ + ": a fresh board with " +
        std::to_string(gameManagerScript->tuning.startingCoin) + " coins; the lifetime experience " +
        std::to_string(xp) + " and the inventory are kept");
}

SaveManagerScript::ReadOutcome SaveManagerScript::readSnapshot(const fs::path& path) const {
    auto bytes = services().files().read(path);
    // The flag set here keeps LoadFile from quarantining the file.
    if (!bytes) return {Result<GameData>::failure("the file cannot be read"), true, {}};
    ReadOutcome out{readGameData(*bytes), false, digestOf(*bytes)};
    if (!out.data) return out;
    // A board that parses but breaks the rules has its data replaced by the failed status, so the
    // caller needs to test just one thing.
    if (Status valid = validateGameData(*out.data); !valid) out.data = valid;
    return out;
}

// Known means that the matching table holds a template with this tag, the same lookup that
// createPlanned later uses to create the piece.
bool SaveManagerScript::knownTag(bool prize, const std::string& tag) const {
    return prize ? GetPrizeGameobjectFromTag(tag) != nullptr : GetCoinGameobjectFromTag(tag) != nullptr;
}

bool SaveManagerScript::LoadFile() {
    Services& s = services();
    if (!gameManagerScript) {
        s.log().warning("Board snapshot not loaded: no file service or no GameManagerScript");
        return false;
    }
    const fs::path newest = snapshotPath();
    const fs::path backup = backupPathOf(newest);
    std::optional<std::string> paired;
    if (s.prefs().hasKey(kDigestKey)) paired = s.prefs().getString(kDigestKey);

    // Everything is read and checked before anything is applied: a damaged file changes nothing.
    struct Candidate {
        fs::path path;
        ReadOutcome read;
    };
    std::vector<Candidate> readable;
    bool damaged = false;
    for (const fs::path& candidate : {newest, backup}) {
        if (!s.files().exists(candidate)) {
            if (candidate == newest && s.files().exists(backup))
                s.log().info("No board snapshot at " + newest.string() + "; trying its backup");
            continue;
        }
        ReadOutcome read = readSnapshot(candidate);
        if (read.data) {
            readable.push_back({candidate, std::move(read)});
            continue;
        }
        s.log().warning("Board snapshot " + candidate.string() +
                        " not loaded, nothing of it was applied: " + read.data.message());
        // A file that could not be read may be sound on disk (an I/O error); only one that read but
        // did not hold a usable board is moved aside.
        damaged = damaged || !read.unreadable;
        if (!read.unreadable && !s.files().quarantine(candidate))
            s.log().warning("Could not move the damaged board snapshot " + candidate.string() + " aside");
    }
    if (readable.empty()) {
        notLoaded_ =
            s.files().exists(newest) || s.files().exists(backup)
                ? "the board file could not be read"
                : (damaged ? "the board file was damaged; it is kept aside" : "the board file is missing");
        return false;
    }

    // The file the stored inventory belongs with; the newer one when the store names neither (a
    // store from before saves were paired, a damaged file, or a file put there by hand).
    const Candidate* chosen = &readable.front();
    const Candidate* match = nullptr;
    if (paired)
        for (const Candidate& c : readable)
            if (c.read.digest == *paired) {
                match = &c;
                break;
            }
    if (match) chosen = match;
    const bool newestReadable = readable.front().path == newest;
    if (chosen->path == backup && match && newestReadable)
        s.log().warning("The last save was cut short: " + newest.string() +
                        " is newer than the inventory stored with it; loading the previous whole save from " +
                        backup.string());
    else if (chosen->path == backup)
        s.log().warning("Board restored from the backup " + backup.string());
    if (paired && !match)
        s.log().warning("The board snapshot " + chosen->path.string() +
                        " is not the one the stored inventory was saved with; loading the two together");
    mainIsPaired_ = chosen->path == newest;
    restore(*chosen->read.data);
    return true;
}

void SaveManagerScript::restore(const GameData& data) {
    // Coins and XP below come from the plan and not from data, so whatever planRestore settled on
    // is what the player gets.
    const RestorePlan plan = createPlanned(data);
    gameManagerScript->SetPlayerActualCoins(plan.coin, true);
    gameManagerScript->SetplayerXp(plan.xp, true);
}

RestorePlan SaveManagerScript::createPlanned(const GameData& data) {
    // Checked here as well because CreateCoins and CreatePrizes arrive without passing through
    // readSnapshot.
    if (Status valid = validateGameData(data); !valid) {
        services().log().warning("Not restoring the pieces: " + valid.message());
        return {};
    }
    RestorePlan plan =
        planRestore(data, [this](bool prize, const std::string& tag) { return knownTag(prize, tag); });
    for (const std::string& change : plan.changes) services().log().warning("Board snapshot: " + change);
    for (const RestorePiece& p : plan.pieces) {
        // The dereference below needs a template for each planned piece, which is why planRestore
        // was given knownTag, built on these same lookups.
        TemplateRef tpl = p.prize ? GetPrizeGameobjectFromTag(p.tag) : GetCoinGameobjectFromTag(p.tag);
        GameObject& piece =
            scene().instantiate(*tpl, p.position, Quat::fromEuler(p.euler), [&](GameObject& root) {
                // Marked before the creation hooks run: a restored piece is no new drop.
                if (p.prize) {
                    if (auto* prize = root.getComponentInChildren<PrizeBasicScript>()) prize->loaded = true;
                } else if (auto* coin = root.getComponentInChildren<CoinStandardScript>()) {
                    coin->loaded = true;
                }
            });
        // A big coin saved before it landed must not blast the board when it lands again.
        if (piece.tag() == "BitCoin")
            if (auto* big = piece.getComponentInChildren<BigCoinScript>()) big->mustExplode = false;
    }
    return plan;
}

void SaveManagerScript::CreateCoins(const std::vector<std::string>& gocointag,
                                    const std::vector<std::string>& gocoinpos,
                                    const std::vector<std::string>& gocoinrot) {
    // The prize lists stay empty and the returned plan is dropped, so this adds coins to the scene
    // without touching the player's coins or XP.
    GameData data;
    data.goCoinTag = gocointag;
    data.goCoinPos = gocoinpos;
    data.goCoinRot = gocoinrot;
    createPlanned(data);
}

void SaveManagerScript::CreatePrizes(const std::vector<std::string>& goprizetag,
                                     const std::vector<std::string>& goprizepos,
                                     const std::vector<std::string>& goprizerot) {
    GameData data;
    data.goPrizeTag = goprizetag;
    data.goPrizePos = goprizepos;
    data.goPrizeRot = goprizerot;
    createPlanned(data);
}

// The table assigned on the game manager wins; otherwise the one on the manager's own object is
// used. Null when there is no manager or neither exists.
CoinsManagerScript* SaveManagerScript::coinTable() const {
    if (gameManagerScript && gameManagerScript->coinManagerScript)
        return gameManagerScript->coinManagerScript;
    return gameManagerScript ? gameManagerScript->getComponent<CoinsManagerScript>() : nullptr;
}

PrizesManagerScript* SaveManagerScript::prizeTable() const {
    if (gameManagerScript && gameManagerScript->prizeManagerScript)
        return gameManagerScript->prizeManagerScript;
    return gameManagerScript ? gameManagerScript->getComponent<PrizesManagerScript>() : nullptr;
}

// Entries without a template are skipped, and when two share a tag the first in table order is
// returned. Null covers both an unknown tag and a missing table.
TemplateRef SaveManagerScript::GetCoinGameobjectFromTag(const std::string& tag) const {
    if (CoinsManagerScript* table = coinTable())
        for (const Coin& entry : table->coinS)
            if (entry.coinGo && entry.coinGo->tag == tag) return entry.coinGo;
    return nullptr;
}

TemplateRef SaveManagerScript::GetPrizeGameobjectFromTag(const std::string& tag) const {
    if (PrizesManagerScript* table = prizeTable())
        for (const Prize& entry : table->prizeS)
            if (entry.prizeGo && entry.prizeGo->tag == tag) return entry.prizeGo;
    return nullptr;
}

std::string SaveManagerScript::Vector3ToString(Vec3 v) {
    return vector3ToString(v);
}

// Text that vector3FromString refuses becomes a default Vec3. Code that must notice bad text
// should call vector3FromString itself.
Vec3 SaveManagerScript::Vector3FromString(const std::string& text) {
    return vector3FromString(text).value_or(Vec3{});
}

}  // namespace cp
