#pragma once
// The one place tests build a board's hub object: the hub and the companions a test
// asks for, with the labels the hub writes to. Fixtures add their own machinery around it.

#include <string>
#include <vector>

#include "core/piece_tables.hpp"
#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class Inventory;
class PublicObjects;
class CoinsManagerScript;
class PrizesManagerScript;
class SaveManagerScript;
class RegenManagerScript;
class Achievements;
class Label;

namespace test {

/// Which parts to build. Every companion is on by default, as on a real board.
struct BoardParts {
    bool inventory = true;
    bool publicObjects = true;
    /// The weighted tables, with these rows.
    bool tables = true;
    std::vector<Coin> coins{};
    std::vector<Prize> prizes{};
    bool saveManager = true;
    bool regenManager = true;
    bool achievements = true;
    /// Labels for the wallet ("CoinText"), the level ("LevelText"), experience ("XpCurrentText",
    /// "XpTotalText") and regeneration ("TimerText"), and the "TimeLeft" caption object.
    bool labels = true;
};

/// What was built; absent parts stay null.
struct BuiltBoard {
    GameObject* controller = nullptr;
    GameManagerScript* hub = nullptr;
    Inventory* inventory = nullptr;
    PublicObjects* publicObjects = nullptr;
    CoinsManagerScript* coins = nullptr;
    PrizesManagerScript* prizes = nullptr;
    SaveManagerScript* saveManager = nullptr;
    RegenManagerScript* regenManager = nullptr;
    Achievements* achievements = nullptr;
    GameObject* timeLeft = nullptr;
};

BuiltBoard buildController(Scene& scene, const BoardParts& parts = {});

}  // namespace test
}  // namespace cp
