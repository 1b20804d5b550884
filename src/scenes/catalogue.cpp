/*
 * Turns tables of coin and prize data into templates whose build functions assemble a piece on an
 * empty game object: renderer, body, collider, then the script with its values and effects. The
 * effects are made first, because every piece template takes its own copy of the references it
 * needs. The two kind tables are built once on first use and also serve the look-up of a piece's
 * picture by tag, so the screens and the board draw from the same colours and marks.
 */
#include "scenes/catalogue.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "inventory/prizes.hpp"
#include "pieces/blasts.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/prize_basic.hpp"
#include "pieces/timed_removal.hpp"
#include "platform/audio.hpp"
#include "platform/physics.hpp"
#include "platform/renderable.hpp"
#include "scenes/blast_effect.hpp"

namespace cp {

namespace {

// Shared by the currency coins and the machine parts of the same currency, so changing one
// recolours both.
const Color kBitcoinOrange = rgb(0.97f, 0.58f, 0.10f);
const Color kDogeGold = rgb(0.88f, 0.74f, 0.30f);
const Color kBlackcoinGrey = rgb(0.16f, 0.16f, 0.19f);
const Color kLitecoinSilver = rgb(0.62f, 0.72f, 0.86f);
const Color kDashBlue = rgb(0.05f, 0.47f, 0.90f);
const Color kEthereumPurple = rgb(0.47f, 0.38f, 0.82f);
const Color kWhite = rgb(1, 1, 1);

// The one lifetime drives both the renderer's burst and the removal of the object, so the two end
// together. The build function copies its arguments because it runs long after this call has
// returned.
TemplateRef makeBurst(std::string name, Color color, float size, float lifetime) {
    auto t = std::make_shared<Template>();
    t->name = std::move(name);
    t->tag = "Effect";
    t->layer = kIgnoreRaycastLayer;
    t->build = [color, size, lifetime](GameObject& root) {
        auto& r = root.addComponent<MeshRenderer>();
        r.mesh = MeshKind::Burst;
        r.size = {size, size, size};
        r.color = color;
        r.lifetime = lifetime;
        // Sparks are light: they add to what is behind them and neither cast nor take shadows.
        r.additive = true;
        r.emissive = 1;
        r.castsShadow = r.receivesShadow = false;
        root.addComponent<DestroyMeInXXSeconds>().waitingTime = lifetime;
    };
    return t;
}

// Used for the table coins and the big coin, so both slide and bounce alike whatever their size
// and mass.
void addCoinBody(GameObject& root, float diameter, float thickness, float mass) {
    root.addComponent<Rigidbody>(mass);
    Collider& collider = addCoinCollider(root, diameter, thickness);
    PhysicsMaterial m;
    m.dynamicFriction = 0.35f;
    m.staticFriction = 0.4f;
    m.bounciness = 0.05f;
    collider.setMaterial(m);
}

}  // namespace

// Each row is filled by position: tag, coin type, points, experience, currency value, weight,
// colour, detail colour, mark. Reordering the fields of CoinKind would therefore shift values, in
// part without a compile error, since several neighbours are numbers. The marks run from 1 to 14
// without repeats. Only the rows with coin types 1 to 5 and the first row carry a currency value.
const std::vector<CoinKind>& coinKinds() {
    // Values are tuned so that a long session pays back a little less than it costs.
    static const std::vector<CoinKind> kinds = {
        {"CoinStandard", 0, 1, 1, 0.001f, 40, rgb(0.80f, 0.80f, 0.83f), rgb(0.55f, 0.55f, 0.6f), 1},
        {"DogeCoin", 1, 1, 1, 0.015f, 12, kDogeGold, rgb(0.55f, 0.40f, 0.10f), 2},
        {"BlackCoin", 2, 1, 1, 0.03f, 8, kBlackcoinGrey, rgb(0.85f, 0.85f, 0.9f), 3},
        {"LiteCoin", 3, 1, 1, 0.045f, 6, kLitecoinSilver, rgb(0.2f, 0.3f, 0.5f), 4},
        {"Dash", 4, 1, 2, 0.06f, 4, kDashBlue, kWhite, 5},
        {"Ethereum", 5, 1, 2, 0.075f, 3, kEthereumPurple, rgb(0.9f, 0.9f, 1.0f), 6},
        {"CoinWall", 0, 1, 3, 0, 0.8f, rgb(0.20f, 0.75f, 0.30f), kWhite, 7},
        {"CoinPrize", 0, 1, 3, 0, 1.5f, rgb(0.90f, 0.25f, 0.70f), kWhite, 8},
        {"CoinJoker", 0, 1, 3, 0, 0.5f, rgb(0.90f, 0.15f, 0.15f), rgb(1.0f, 0.9f, 0.2f), 9},
        {"CoinBigToken", 0, 1, 3, 0, 0.5f, rgb(1.00f, 0.45f, 0.05f), rgb(1.0f, 0.95f, 0.7f), 10},
        {"CoinDoubleXp", 0, 1, 3, 0, 0.6f, rgb(0.10f, 0.85f, 0.90f), kWhite, 11},
        {"CoinDoubleValue", 0, 1, 3, 0, 0.4f, rgb(1.00f, 0.85f, 0.10f), rgb(0.6f, 0.4f, 0.0f), 12},
        {"CoinShower", 0, 1, 3, 0, 0.6f, rgb(0.45f, 0.70f, 1.00f), kWhite, 13},
        {"CoinExpand", 0, 1, 3, 0, 0.3f, rgb(0.60f, 0.95f, 0.20f), rgb(0.1f, 0.3f, 0.0f), 14},
    };
    return kinds;
}

// The list is as long as kPrizes and in its order. Rows are filled by position as tag, points,
// experience, weight, colour, detail colour, shape; the shape number selects the size in
// prizeSize() and the mesh in prizeLook().
const std::vector<PrizeKind>& prizeKinds() {
    static const std::vector<PrizeKind> kinds = [] {
        // Gems and Type A pieces have a colour each, machine parts their currency's colour; within a
        // set in the order of kPrizes.
        const std::array<Color, kPrizesPerSet> gems{rgb(0.62f, 0.30f, 0.86f), rgb(0.65f, 0.05f, 0.12f),
                                                    rgb(0.05f, 0.70f, 0.35f), rgb(0.10f, 0.25f, 0.85f)};
        const std::array<Color, kPrizesPerSet> typeA{rgb(0.95f, 0.85f, 0.15f), rgb(0.15f, 0.40f, 0.95f),
                                                     rgb(0.12f, 0.12f, 0.14f), rgb(0.90f, 0.15f, 0.15f)};
        // Sets without a case of their own get the gold of the default branch. Gems and Type A
        // never reach this, as the loop handles them first.
        auto machineColor = [](CollectionSet set) {
            switch (set) {
                case CollectionSet::BitcoinMiner:
                    return kBitcoinOrange;
                case CollectionSet::BlackcoinStaker:
                    return kBlackcoinGrey;
                case CollectionSet::LitecoinMiner:
                    return kLitecoinSilver;
                case CollectionSet::EthereumMiner:
                    return kEthereumPurple;
                case CollectionSet::DashMiner:
                    return kDashBlue;
                default:
                    return kDogeGold;
            }
        };
        std::vector<PrizeKind> k;
        for (std::size_t i = 0; i < kPrizes.size(); ++i) {
            const PrizeInfo& prize = kPrizes[i];
            // The place within a set comes from the index alone, so kPrizes must list each set as
            // one unbroken block of kPrizesPerSet entries. With four to a set, entry 6 is part 2
            // of the second block.
            const std::size_t part = i % kPrizesPerSet;
            const std::string tag(prize.tag);
            if (prize.set == CollectionSet::Gems) {
                k.push_back({tag, 2, 8, 3, gems[part], kWhite, 0});
            } else if (prize.set == CollectionSet::TypeA) {
                // Dark marks on the yellow piece, white on the others.
                k.push_back({tag, 1, 6, 2, typeA[part], part == 0 ? rgb(0.2f, 0.2f, 0.2f) : kWhite, 1});
            } else {
                // The detail's red rises by 0.2 per part, from 0.25 for part 0 to 0.85 for part 3,
                // which tells the pieces of one machine apart although they share a colour.
                k.push_back({tag, 1, 10, 1, machineColor(prize.set),
                             rgb(0.25f + 0.2f * static_cast<float>(part), 0.9f, 0.9f), 2});
            }
        }
        return k;
    }();
    return kinds;
}

// The kind and the effects are captured by value, so the template stays valid after the arguments
// are gone. An effect reference set later in the caller's Effects does not reach a template
// already made.
TemplateRef makeCoinTemplate(const CoinKind& kind, const Effects& effects) {
    auto t = std::make_shared<Template>();
    t->name = kind.tag;
    t->tag = kind.tag;
    t->build = [kind, effects](GameObject& root) {
        auto& r = root.addComponent<MeshRenderer>();
        r.mesh = MeshKind::Coin;
        // The thickness is on the y axis, so an unrotated coin lies flat.
        r.size = {kCoinDiameter, kCoinThickness, kCoinDiameter};
        r.color = kind.color;
        r.detail = kind.detail;
        r.mark = kind.mark;
        r.metallic = 1;
        addCoinBody(root, kCoinDiameter, kCoinThickness, 1.0f);
        auto& coin = root.addComponent<CoinStandardScript>();
        coin.pointValue = kind.pointValue;
        coin.xPValue = kind.xPValue;
        coin.bitcoinValue = kind.bitcoinValue;
        coin.coinType = kind.coinType;
        coin.collectEffect = effects.collect;
        coin.looseEffect = effects.loss;
    };
    return t;
}

// The result sizes both the mesh and the box collider in makePrizeTemplate(), so a change here
// alters how the piece looks and how it collides.
Vec3 prizeSize(int shape) {
    switch (shape) {
        case 0:
            return {0.7f, 0.5f, 0.7f};
        case 1:
            return {0.9f, 0.35f, 0.9f};
        default:
            return {0.9f, 0.45f, 0.7f};
    }
}

PieceLook prizeLook(const PrizeKind& kind) {
    PieceLook look;
    look.color = kind.color;
    look.detail = kind.detail;
    switch (kind.shape) {
        case 0:
            look.mesh = MeshKind::Gem;
            look.metallic = 0.3f;
            break;
        case 1:
            look.mesh = MeshKind::TypeA;
            break;
        default:
            // The four parts of one machine: the part letter is the last of the tag.
            look.mesh = MeshKind::Part;
            // A tag ending in C gives 2. The clamp keeps any other last character within the four
            // marks; the tag must not be empty.
            look.mark = std::clamp(kind.tag.back() - 'A', 0, 3);
            look.metallic = 0.6f;
            break;
    }
    return look;
}

// Prizes are searched before coins, so a tag in both tables would show as the prize. A tag in
// neither gives a default PieceLook rather than an error.
PieceLook pieceLook(std::string_view tag) {
    for (const PrizeKind& kind : prizeKinds())
        if (kind.tag == tag) return prizeLook(kind);
    for (const CoinKind& kind : coinKinds())
        if (kind.tag == tag) return {MeshKind::Coin, kind.color, kind.detail, kind.mark, 1};
    return {};
}

// Mesh, mark and metallic come from prizeLook(), the same function the pictures use, so a piece on
// the board matches its picture. At 1.5 a prize is heavier than a table coin, which has mass 1.
TemplateRef makePrizeTemplate(const PrizeKind& kind, const Effects& effects) {
    auto t = std::make_shared<Template>();
    t->name = kind.tag;
    t->tag = kind.tag;
    t->build = [kind, effects](GameObject& root) {
        auto& r = root.addComponent<MeshRenderer>();
        r.color = kind.color;
        r.detail = kind.detail;
        const PieceLook look = prizeLook(kind);
        r.mesh = look.mesh;
        r.mark = look.mark;
        r.metallic = look.metallic;
        const Vec3 size = prizeSize(kind.shape);
        r.size = size;
        auto& body = root.addComponent<Rigidbody>(1.5f);
        body.continuousCollision = true;
        auto& collider = root.addComponent<Collider>(ColliderShape::Box, size);
        PhysicsMaterial m;
        m.dynamicFriction = 0.4f;
        m.staticFriction = 0.45f;
        collider.setMaterial(m);
        auto& prize = root.addComponent<PrizeBasicScript>();
        prize.pointValue = kind.pointValue;
        prize.xPValue = kind.xPValue;
        prize.dropEffect = effects.drop;
        prize.collectEffect = effects.collect;
        prize.looseEffect = effects.loss;
    };
    return t;
}

// The order matters: the piece templates copy c.effects when they are made, so all five effects,
// the explosion included, have to be assigned before the loops over the kinds.
Catalogue makeCatalogue() {
    Catalogue c;
    // Gold sparks where a piece is won, red where one is lost.
    c.effects.collect = makeBurst("CollectEffect", rgb(1.0f, 0.78f, 0.18f), 1.3f, 0.7f);
    c.effects.loss = makeBurst("LossEffect", rgb(0.9f, 0.2f, 0.15f), 1.4f, 0.8f);
    c.effects.shower = makeBurst("ShowerEffect", rgb(0.5f, 0.8f, 1.0f), 4.0f, 2.0f);
    c.effects.drop = makeBurst("DropSparkle", rgb(1.0f, 1.0f, 1.0f), 1.0f, 1.2f);

    auto explosion = std::make_shared<Template>();
    explosion->name = "Explosion";
    explosion->tag = "Explosion";
    explosion->layer = kIgnoreRaycastLayer;
    // Made once outside the build function, so every explosion refers to the same blast template
    // instead of creating a new one.
    TemplateRef blast = makeBlastEffect(1.5f);
    explosion->build = [blast](GameObject& root) {
        auto& e = root.addComponent<cp::Explosion>();
        // The push radius settles near Δt × radius / 2 after the first step (about 1.6 units at
        // 50 steps a second), so the search radius is large; the push is a change of velocity per
        // step, kept short so that the pile jumps and lands inside the cabinet.
        e.radius = kExplosionRadius;
        e.power = kExplosionPower;
        e.upwardForce = kExplosionUpwardForce;
        e.timeOut = kExplosionTime;
        e.blastEffect = blast;
    };
    c.effects.explosion = explosion;

    // The pairs keep the order of the kind tables, so the entry at index i belongs to
    // coinKinds()[i], and the prizes follow suit.
    for (const CoinKind& kind : coinKinds()) c.coins.emplace_back(kind, makeCoinTemplate(kind, c.effects));
    for (const PrizeKind& kind : prizeKinds())
        c.prizes.emplace_back(kind, makePrizeTemplate(kind, c.effects));

    auto big = std::make_shared<Template>();
    big->name = "BigCoin";
    big->tag = "BitCoin";
    // A copy for the build function to capture: c is local to this function, so a reference to it
    // would dangle by the time a big coin is built.
    Effects effects = c.effects;
    TemplateRef bigBlast = makeBlastEffect(1.0f);
    big->build = [effects, bigBlast](GameObject& root) {
        auto& r = root.addComponent<MeshRenderer>();
        r.mesh = MeshKind::Coin;
        r.size = {2.0f, 0.3f, 2.0f};
        r.color = kBitcoinOrange;
        r.detail = rgb(1.0f, 0.95f, 0.8f);
        // Follows on from the table's marks, which end at 14, so the big coin shares its mark with
        // none of them.
        r.mark = 15;
        r.metallic = 1;
        // Twice the diameter and thickness of a table coin, with four times its mass. The numbers
        // repeat those of the renderer's size above and have to change together with them.
        addCoinBody(root, 2.0f, 0.3f, 4.0f);
        auto& coin = root.addComponent<CoinStandardScript>();
        // The big coin has no CoinKind row, so its values are set here. Its currency value of 0.5
        // compares with 0.075 for the highest table coin.
        coin.pointValue = 3;
        coin.xPValue = 20;
        coin.bitcoinValue = 0.5f;
        coin.coinType = 0;
        coin.collectEffect = effects.collect;
        coin.looseEffect = effects.loss;
        root.addComponent<BigCoinScript>().blastEffect = bigBlast;
    };
    c.bigCoin = big;

    auto bomb = std::make_shared<Template>();
    bomb->name = "Bomb";
    bomb->tag = "Bomb";
    // Capturing the explosion by value shares its ownership, so the template lives as long as the
    // bomb's. The bomb's script holds the explosion, which in turn holds the blast effect.
    bomb->build = [explosion](GameObject& root) {
        auto& r = root.addComponent<MeshRenderer>();
        r.mesh = MeshKind::Bomb;
        r.size = {0.9f, 0.9f, 0.9f};
        r.color = rgb(0.28f, 0.26f, 0.30f);
        r.detail = rgb(1.0f, 0.5f, 0.1f);
        auto& body = root.addComponent<Rigidbody>(2.0f);
        body.continuousCollision = true;
        root.addComponent<Collider>(ColliderShape::Sphere, Vec3{0.9f, 0.9f, 0.9f});
        root.addComponent<BombScript>().explosion = explosion;
    };
    c.bomb = bomb;
    return c;
}

}  // namespace cp
