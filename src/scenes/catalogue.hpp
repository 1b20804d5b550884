#pragma once
// Every piece kind of the game as a template: the currency, plain and special coins, the big coin,
// the 32 prizes, the bomb and the effects, with their tags, values, shapes and colours.

#include <string>
#include <string_view>
#include <vector>

#include "platform/gui.hpp"
#include "platform/scene.hpp"
#include "scenes/inventory_screens.hpp"

namespace cp {

/// Board units of a coin; the physics settings are tuned for these.
inline constexpr float kCoinDiameter = 1.0f;
inline constexpr float kCoinThickness = 0.15f;

/// The explosion the bomb leaves: chosen so that a bomb lying on the pile throws a good part of it
/// about within a second and nothing leaves the cabinet.
inline constexpr float kExplosionRadius = 160.0f;
inline constexpr float kExplosionPower = 3.5f;
inline constexpr float kExplosionUpwardForce = 1.0f;
inline constexpr float kExplosionTime = 0.4f;

struct CoinKind {
    std::string tag;
    int coinType = 0;
    int pointValue = 1;
    int xPValue = 1;
    float bitcoinValue = 0;
    /// Weight in the coin table (0: never drawn, still found and saved).
    float weight = 0;
    Color color;
    Color detail;
    int mark = 0;
};

struct PrizeKind {
    std::string tag;
    int pointValue = 2;
    int xPValue = 5;
    float weight = 1;
    Color color;
    Color detail;
    /// 0 gem, 1 Type A piece, 2 machine part.
    int shape = 0;
};

struct Effects {
    TemplateRef collect;
    TemplateRef loss;
    TemplateRef shower;
    TemplateRef explosion;
    TemplateRef drop;
};

struct Catalogue {
    Effects effects;
    std::vector<std::pair<CoinKind, TemplateRef>> coins;
    std::vector<std::pair<PrizeKind, TemplateRef>> prizes;
    TemplateRef bigCoin;
    TemplateRef bomb;
};

/// The coin kinds in table order, with their values and weights.
const std::vector<CoinKind>& coinKinds();
/// The 32 prize kinds in table order.
const std::vector<PrizeKind>& prizeKinds();

/// Builds every template once; the board scene lists them in its tables.
Catalogue makeCatalogue();

/// A template for a coin kind, usable on its own (tests and benchmarks).
TemplateRef makeCoinTemplate(const CoinKind& kind, const Effects& effects);
TemplateRef makePrizeTemplate(const PrizeKind& kind, const Effects& effects);

/// How the piece with this tag looks, for pictures on the screens.
PieceLook pieceLook(std::string_view tag);
PieceLook prizeLook(const PrizeKind& kind);
Vec3 prizeSize(int shape);

}  // namespace cp
