#include "persistence/save_manager.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "core/game_manager.hpp"
#include "inventory/inventory.hpp"
#include "persistence/regen_manager.hpp"
#include "persistence/vector_text.hpp"
#include "pieces/blasts.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/piece_tables.hpp"
#include "pieces/prize_basic.hpp"
#include "platform/engine.hpp"

namespace cp {

namespace fs = std::filesystem;

namespace {

void warn(Services& services, const std::string& line) {
    if (services.log) services.log->warning(line);
}

void note(Services& services, const std::string& line) {
    if (services.log) services.log->info(line);
}

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

fs::path backupOf(const fs::path& path) {
    fs::path out = path;
    out += ".bak";
    return out;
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
        if (!seen.insert(std::uint64_t{id.index} << 32 | id.generation).second) continue;
        const Vec3 position = piece->position();
        const Vec3 euler = piece->eulerAngles();
        if (!finite(position) || !finite(euler)) {
            warn(services, "Not saving piece \"" + piece->tag() + "\": its transform is not finite");
            continue;
        }
        tags.push_back(piece->tag());
        positions.push_back(vector3ToString(position));
        rotations.push_back(vector3ToString(euler));
    }
}

}  // namespace

void SaveManagerScript::awake() {
    GameObject* controller = scene().findWithTag("GameController");
    if (!controller) {
        warn(services(), "SaveManagerScript: no object tagged GameController");
        return;
    }
    gameManagerScript = controller->getComponent<GameManagerScript>();
    inventory = controller->getComponent<Inventory>();
    regenManager = getComponent<RegenManagerScript>();
    if (!gameManagerScript) warn(services(), "SaveManagerScript: GameController has no GameManagerScript");
    if (!inventory) warn(services(), "SaveManagerScript: GameController has no Inventory");
}

void SaveManagerScript::onApplicationPause(bool paused) {
    if (paused) SaveAllData();
}

fs::path SaveManagerScript::snapshotPath() const {
    Files* files = services().files;
    return files ? files->dataDirectory() / kSnapshotFileName : fs::path(kSnapshotFileName);
}

GameData SaveManagerScript::snapshot() const {
    GameData data;
    if (!gameManagerScript) return data;
    std::unordered_set<std::uint64_t> seen;
    addPieces(gameManagerScript->FindAllCoinsOnTheGround(), data.goCoinTag, data.goCoinPos, data.goCoinRot,
              seen, services());
    addPieces(gameManagerScript->FindAllPrizesOnTheGround(), data.goPrizeTag, data.goPrizePos,
              data.goPrizeRot, seen, services());
    data.coin = gameManagerScript->playerActualCoins;
    data.xp = gameManagerScript->playerXP;
    return data;
}

bool SaveManagerScript::SaveAllData() {
    bool saved = false;
    Files* files = services().files;
    if (!gameManagerScript) {
        warn(services(), "Board snapshot not saved: no GameManagerScript");
    } else if (!files) {
        warn(services(), "Board snapshot not saved: no file service");
    } else {
        const GameData data = snapshot();
        if (std::string invalid = validateGameData(data); !invalid.empty()) {
            warn(services(), "Board snapshot not saved, the previous one is kept: " + invalid);
        } else {
            const std::vector<std::uint8_t> bytes = writeGameData(data);
            if (std::string error = files->writeAtomic(snapshotPath(), bytes, /*keepBackup=*/true);
                !error.empty()) {
                warn(services(), "Board snapshot not saved, the previous one is kept: " + error);
            } else {
                saved = true;
            }
        }
    }
    // The time stamp and the inventory are written even when the board could not be: they live in
    // the preference store, and losing the player's currency and upgrades would be worse.
    if (regenManager)
        regenManager->StoreTimeStamp();
    else
        warn(services(), "Regeneration time stamp not saved: no RegenManagerScript");
    if (inventory) inventory->Save();
    return saved;
}

void SaveManagerScript::LoadAllCoinsAndPrizesOnGround() {
    LoadFile();
    if (inventory)
        inventory->Load();
    else
        warn(services(), "Inventory not loaded: SaveManagerScript has no Inventory");
}

SaveManagerScript::ReadOutcome SaveManagerScript::readSnapshot(const fs::path& path) const {
    ReadOutcome out;
    auto bytes = services().files->read(path);
    if (!bytes) {
        out.error = "the file cannot be read";
        out.unreadable = true;
        return out;
    }
    GameDataReadResult result = readGameData(*bytes);
    if (!result.data) {
        out.error = result.error;
        return out;
    }
    const GameData& data = *result.data;
    if (out.error = validateGameData(data); !out.error.empty()) return out;
    for (std::size_t i = 0; i < data.goCoinTag.size(); ++i)
        if (!GetCoinGameobjectFromTag(data.goCoinTag[i])) {
            out.error = "coin " + std::to_string(i) + " has the tag \"" + data.goCoinTag[i] +
                        "\", which no coin template bears";
            return out;
        }
    for (std::size_t i = 0; i < data.goPrizeTag.size(); ++i)
        if (!GetPrizeGameobjectFromTag(data.goPrizeTag[i])) {
            out.error = "prize " + std::to_string(i) + " has the tag \"" + data.goPrizeTag[i] +
                        "\", which no prize template bears";
            return out;
        }
    out.data = std::move(result.data);
    return out;
}

bool SaveManagerScript::LoadFile() {
    Files* files = services().files;
    if (!files) {
        warn(services(), "Board snapshot not loaded: no file service");
        return false;
    }
    if (!gameManagerScript) {
        warn(services(), "Board snapshot not loaded: no GameManagerScript");
        return false;
    }
    const fs::path newest = snapshotPath();
    const fs::path backup = backupOf(newest);
    const bool newestExists = files->exists(newest);
    if (!newestExists && !files->exists(backup)) return false;
    if (!newestExists) note(services(), "No board snapshot at " + newest.string() + "; trying its backup");

    // Everything is read and checked before anything is applied: a damaged file changes nothing.
    for (const fs::path& candidate : {newest, backup}) {
        if (!files->exists(candidate)) continue;
        ReadOutcome read = readSnapshot(candidate);
        if (const std::optional<GameData>& data = read.data) {
            if (candidate == backup) warn(services(), "Board restored from the backup " + backup.string());
            gameManagerScript->SetPlayerActualCoins(data->coin, true);
            gameManagerScript->SetplayerXp(data->xp, true);
            CreateCoins(data->goCoinTag, data->goCoinPos, data->goCoinRot);
            CreatePrizes(data->goPrizeTag, data->goPrizePos, data->goPrizeRot);
            return true;
        }
        warn(services(), "Board snapshot " + candidate.string() +
                             " not loaded, nothing of it was applied: " + read.error);
        // A file that could not be read may be sound on disk (an I/O error); only one that read but
        // did not hold a usable board is moved aside.
        if (!read.unreadable && !files->quarantine(candidate))
            warn(services(), "Could not move the damaged board snapshot " + candidate.string() + " aside");
    }
    return false;
}

namespace {

template <class Lookup, class Configure>
void createPieces(Scene& scene, Services& services, const char* kind, const std::vector<std::string>& tags,
                  const std::vector<std::string>& positions, const std::vector<std::string>& rotations,
                  Lookup lookup, Configure configure) {
    std::size_t count = tags.size();
    if (positions.size() != count || rotations.size() != count) {
        warn(services,
             std::string("Restoring ") + kind + "s: the tag, position and rotation lists differ in length");
        count = std::min({tags.size(), positions.size(), rotations.size()});
    }
    for (std::size_t i = 0; i < count; ++i) {
        TemplateRef tpl = lookup(tags[i]);
        const auto position = vector3FromString(positions[i]);
        const auto euler = vector3FromString(rotations[i]);
        if (!tpl || !position || !euler) {
            warn(services, std::string("Not restoring ") + kind + " " + std::to_string(i) + " (\"" + tags[i] +
                               "\"): unknown tag or bad vector text");
            continue;
        }
        GameObject& piece = scene.instantiate(*tpl, *position, Quat::fromEuler(*euler), configure);
        // A big coin saved before it landed must not blast the board when it lands again.
        if (piece.tag() == "BitCoin")
            if (auto* big = piece.getComponentInChildren<BigCoinScript>()) big->mustExplode = false;
    }
}

}  // namespace

void SaveManagerScript::CreateCoins(const std::vector<std::string>& gocointag,
                                    const std::vector<std::string>& gocoinpos,
                                    const std::vector<std::string>& gocoinrot) {
    createPieces(
        scene(), services(), "coin", gocointag, gocoinpos, gocoinrot,
        [this](const std::string& tag) { return GetCoinGameobjectFromTag(tag); },
        [](GameObject& root) {
            if (auto* coin = root.getComponentInChildren<CoinStandardScript>()) coin->loaded = true;
        });
}

void SaveManagerScript::CreatePrizes(const std::vector<std::string>& goprizetag,
                                     const std::vector<std::string>& goprizepos,
                                     const std::vector<std::string>& goprizerot) {
    createPieces(
        scene(), services(), "prize", goprizetag, goprizepos, goprizerot,
        [this](const std::string& tag) { return GetPrizeGameobjectFromTag(tag); },
        [](GameObject& root) {
            if (auto* prize = root.getComponentInChildren<PrizeBasicScript>()) prize->loaded = true;
        });
}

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

Vec3 SaveManagerScript::Vector3FromString(const std::string& text) {
    return vector3FromString(text).value_or(Vec3{});
}

}  // namespace cp
