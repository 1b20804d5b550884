// The closed board's heaviest load: a thousand coins under the pusher's strokes, the load that once
// pressed coins through the floor and over the walls. Fifteen seconds here, five strokes;
// bench_physics_board's BM_BoardMinute holds the same load for a minute.

#include <gtest/gtest.h>

#include <cmath>

#include "testing/closed_board.hpp"

namespace cp {
namespace {

TEST(ClosedBoard, AThousandCoinsStayOnTheBoardThroughFiveStrokes) {
    ClosedBoard board(1000);
    // Building it ran the first five seconds.
    const int steps = static_cast<int>(std::lround(10.0 / ClosedBoard::kStep));
    for (int i = 0; i < steps; ++i) {
        board.step();
        if (i % 25 == 0) board.checkLost();
    }
    board.checkLost();
    EXPECT_EQ(board.lostThroughFloor(), 0);
    EXPECT_EQ(board.lostOverWall(), 0);
}

}  // namespace
}  // namespace cp
