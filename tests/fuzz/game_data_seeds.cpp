// Writes a few snapshots from the writer into the directory given as the only argument, as the
// fuzzer's starting corpus.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "persistence/game_data.hpp"
#include "persistence/vector_text.hpp"

// Builds four boards and stores each, as the bytes writeGameData makes of it, in board0.dat to
// board3.dat: a default board, one with a single coin, that one with two prizes added, and one
// with twenty coins. Returns 2 on a wrong argument count and 1 at the first file that fails, which
// leaves the files before it in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::vector<cp::GameData> boards(4);
    boards[1].coin = 12;
    boards[1].xp = 300;
    boards[1].goCoinTag = {"CoinStandard"};
    boards[1].goCoinPos = {cp::vector3ToString({1.2345f, 0, -3})};
    boards[1].goCoinRot = {cp::vector3ToString({0, 90, 0})};
    // A copy, so board 2 keeps the coin, the balance and the xp of board 1; board 1 must be filled
    // by now.
    boards[2] = boards[1];
    boards[2].goPrizeTag = {"Amethyst", "Type_A_Red"};
    boards[2].goPrizePos = {"0.000,1.000,2.000", "3.500,0.250,-1.000"};
    boards[2].goPrizeRot = {"0.000,0.000,0.000", "180.000,45.000,359.999"};
    for (int i = 0; i < 20; ++i) {
        boards[3].goCoinTag.push_back(i % 3 ? "CoinStandard" : "BitCoin");
        boards[3].goCoinPos.push_back(cp::vector3ToString({i * 0.5f, 0.1f, -i * 0.25f}));
        boards[3].goCoinRot.push_back(cp::vector3ToString({0, i * 17.0f, 0}));
    }
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const auto bytes = cp::writeGameData(boards[i]);
        const std::string path = std::string(argv[1]) + "/board" + std::to_string(i) + ".dat";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
