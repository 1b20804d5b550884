#pragma once
// What makes one board different from another, as data: the machine's geometry, the hub's tuning
// values, the shop's prices, the weights of the coin and prize tables and the level that unlocks the
// board. The board builder reads nothing else, so a board is tuned in board_recipes.cpp alone.

#include <string_view>
#include <vector>

#include "core/hub_tuning.hpp"
#include "inventory/shop_prices.hpp"
#include "platform/gui.hpp"
#include "platform/math.hpp"

namespace cp {

/// A static round post standing on the board; pieces are pushed around it.
struct Peg {
    float x = 0;
    float z = 0;
    float diameter = 0.35f;
    float height = 0.7f;
};

/// A static box on the board (a wedge or a bumper).
struct Obstacle {
    Vec3 center;
    Vec3 size;
    /// Turn about the vertical axis, in degrees.
    float yaw = 0;
};

/// Geometry of one board, in board units (y up; the front edge faces the camera at +x).
struct BoardLayout {
    float groundBackX = 0;
    float groundFrontX = 0;
    float halfWidth = 0;
    float pusherStartX = 0;
    float pusherMaxX = 0;
    float pusherLength = 0;
    float pusherHeight = 0;
    /// Fixed side rails cover the back of the board; the front sides are open to the pits.
    float railFrontX = 0;
    /// The tray below the front edge that catches and credits what falls over it, sloping down
    /// towards the player: its length, how far below the board its top starts and its slope.
    float trayLength = 0;
    float trayDrop = 0;
    float traySlope = 0;
    std::vector<Peg> pegs;
    std::vector<Obstacle> obstacles;
    Vec3 tapZoneCenter;
    Vec3 tapZoneSize;
    /// Where the scene puts the camera; the screen's shape may move it (CameraRatio), never turn it.
    Vec3 cameraPosition;
    Vec3 cameraTarget;
    float cameraFov = 0;
    /// Anything below this fell out of the machine.
    float killDepth = 0;
    Color groundColor;
    Color railColor;
    Color pegColor;
    Color trayColor;
};

/// One row of a weighted table: a piece kind by its tag and how often it is drawn.
struct PieceWeight {
    std::string_view tag;
    float weight = 0;
};

struct BoardRecipe {
    /// Its number in the scene list.
    int scene = 1;
    /// The scene's name and the title the level-select screen shows.
    std::string_view name;
    std::string_view title;
    /// Player level from which the level-select entry opens it.
    int completedLevel = 0;
    BoardLayout layout;
    HubTuning hub;
    ShopPrices prices;
    /// Every coin kind of the catalogue (weight 0 where never drawn), so a snapshot from any board
    /// restores here.
    std::vector<PieceWeight> coins;
    /// Every prize kind of the catalogue.
    std::vector<PieceWeight> prizes;
    /// The coins the machine is built with, cycled over its primed rows, and two prizes near the edge.
    std::vector<std::string_view> primeMix;
    std::vector<std::string_view> primePrizes;
};

/// Experience needed for each level: one table for the whole game, so a level is the same on every
/// board.
const std::vector<int>& experienceTable();

/// The boards in scene order.
const std::vector<BoardRecipe>& boardRecipes();
/// The board opened as scene `scene`, or nullptr when that scene is not a board.
const BoardRecipe* boardRecipe(int scene);

}  // namespace cp
