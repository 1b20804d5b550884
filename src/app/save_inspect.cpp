/*
 * Turns one snapshot file into a JSON dump and the verdict a load would reach on it. The checks go
 * from the path to the first byte, then decoding, then validation; the first that fails writes one
 * line to `err` and returns 1 with nothing on `out`. Past them, the stored members are copied as
 * decoded and planRestore() works out what a load would keep. The plan's changes set both
 * load.outcome and the exit code, so the two agree.
 */
#include "app/save_inspect.hpp"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <system_error>
#include <vector>

#include "persistence/game_data.hpp"
#include "persistence/restore_plan.hpp"
#include "scenes/catalogue.hpp"

namespace cp {

int runSaveInspect(const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    // With `ec`, a path that cannot be examined gives false instead of throwing, and ends in this
    // message.
    if (!std::filesystem::exists(file, ec)) {
        err << "save inspect: no board snapshot at " << file.string() << "\n";
        return 1;
    }
    // On some platforms a directory opens as a stream and fails only when read, so it is caught by
    // name first.
    if (std::filesystem::is_directory(file, ec)) {
        err << "save inspect: " << file.string() << " is a directory, not a board snapshot\n";
        return 1;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        err << "save inspect: cannot open " << file.string() << "\n";
        return 1;
    }
    // The extra parentheses keep this line from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        err << "save inspect: cannot read " << file.string() << "\n";
        return 1;
    }
    // A snapshot opens with its stream header, a zero byte; anything else is another kind of file,
    // which the reader's record numbers would not help anyone to see.
    if (bytes.empty() || bytes.front() != 0) {
        err << "save inspect: " << file.string() << " is not a board snapshot: "
            << (bytes.empty() ? "it is empty" : "it does not begin as one (another kind of file?)") << "\n";
        return 1;
    }
    const Result<GameData> read = readGameData(bytes);
    if (!read) {
        err << "save inspect: " << file.string() << " is a damaged board snapshot that cannot be read ("
            << read.message() << ")\n";
        return 1;
    }
    const GameData& data = *read;
    // Bytes that decode can still hold values that break the rules, so the plan below gets only
    // data that passed.
    if (Status valid = validateGameData(data); !valid) {
        err << "save inspect: " << file.string() << " is a damaged board snapshot: " << valid.message()
            << "\n";
        return 1;
    }
    // The ordered type prints members as inserted; the plain one would sort them by name.
    nlohmann::ordered_json json;
    json["coin"] = data.coin;
    json["xp"] = data.xp;
    json["goCoinTag"] = data.goCoinTag;
    json["goCoinPos"] = data.goCoinPos;
    json["goCoinRot"] = data.goCoinRot;
    json["goPrizeTag"] = data.goPrizeTag;
    json["goPrizePos"] = data.goPrizePos;
    json["goPrizeRot"] = data.goPrizeRot;
    // The tags every board's tables list, as the load looks them up.
    const RestorePlan plan = planRestore(data, [](bool prize, const std::string& tag) {
        // Prizes and coins are looked up apart, so a coin's tag on a prize counts as unknown
        // unless the prize table lists it too.
        if (prize) {
            for (const PrizeKind& kind : prizeKinds())
                if (kind.tag == tag) return true;
            return false;
        }
        if (tag == "BitCoin") return true;
        for (const CoinKind& kind : coinKinds())
            if (kind.tag == tag) return true;
        return false;
    });
    std::size_t coins = 0;
    // Prizes are the remainder: 12 pieces with 9 coins give 3 prizes.
    for (const RestorePiece& p : plan.pieces) coins += p.prize ? 0 : 1;
    // The wallet and xp here are the plan's, and can differ from the stored "coin" and "xp" above.
    json["load"] = {{"outcome", plan.changes.empty() ? "whole" : "partial"},
                    {"wallet", plan.coin},
                    {"xp", plan.xp},
                    {"coins", coins},
                    {"prizes", plan.pieces.size() - coins},
                    {"changes", plan.changes}};
    // The reader refuses invalid UTF-8; replacing keeps a dump from ever throwing regardless.
    out << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    if (!plan.changes.empty()) {
        err << "save inspect: a load would take " << file.string()
            << " only in part: " << plan.changes.front();
        // The first change is already on the line, so 4 changes read "and 3 more".
        if (plan.changes.size() > 1)
            err << " (and " << plan.changes.size() - 1 << " more, listed under load.changes)";
        err << "\n";
        return kSaveInspectPartial;
    }
    return 0;
}

}  // namespace cp
