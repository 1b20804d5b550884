/*
 * Turns the weights of the coin and prize lists into running sums and draws templates from them.
 * Each manager builds its table from its own list in awake, and a draw scales a random number to
 * the table's total, finds its slot and uses that index in the list again. The list must therefore
 * keep its entries and order after awake.
 */
#include "core/piece_tables.hpp"

#include "platform/engine.hpp"

namespace cp {

void WeightedTable::build(const std::vector<float>& weights) {
    cumulative_.assign(weights.size(), 0);
    float s = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        s = s + weights[i];
        cumulative_[i] = s;
    }
}

int WeightedTable::pick(float r) const {
    // Weights 2, 0 and 3 give sums 2, 2 and 5: r = 1.9 picks index 0, and r = 2 passes both equal
    // sums and picks index 2. A zero weight adds no width, so a non-negative r cannot land on it.
    for (std::size_t i = 0; i < cumulative_.size(); ++i)
        if (r < cumulative_[i]) return static_cast<int>(i);
    return -1;
}

void CoinsManagerScript::CreateProbalitiesTab() {
    std::vector<float> w;
    for (const Coin& c : coinS) w.push_back(c.coinWeight);
    table_.build(w);
}

TemplateRef CoinsManagerScript::GetOneCoin() {
    // A table with no positive weight cannot be drawn from; nothing is dropped rather than a guess.
    if (!(table_.total() > 0)) {
        services().log().warning("The coin table has no weight to draw from");
        return nullptr;
    }
    int i = table_.pick(services().random().below(table_.total()));
    return i < 0 ? nullptr : coinS[static_cast<std::size_t>(i)].coinGo;
}

TemplateRef CoinsManagerScript::GetOneSpecialCoin() {
    bool any = false;
    for (const Coin& c : coinS)
        if (c.coinGo && (c.coinGo->tag == "CoinWall" || c.coinGo->tag == "CoinPrize")) any = true;
    if (!any) {
        // Redrawing for ever would hang the game.
        services().log().warning("The coin table has no wall or prize coin");
        return nullptr;
    }
    // Weights play no part here: entries are drawn evenly until one qualifies. The check above
    // guarantees that one exists.
    for (;;) {
        int a = services().random().range(0, static_cast<int>(coinS.size()));
        const TemplateRef& go = coinS[static_cast<std::size_t>(a)].coinGo;
        if (go && (go->tag == "CoinWall" || go->tag == "CoinPrize")) return go;
    }
}

void PrizesManagerScript::CreateProbalitiesTab() {
    std::vector<float> w;
    for (const Prize& p : prizeS) w.push_back(p.prizeWeight);
    table_.build(w);
}

TemplateRef PrizesManagerScript::GetOnePrize() {
    if (!(table_.total() > 0)) {
        services().log().warning("The prize table has no weight to draw from");
        return nullptr;
    }
    int i = table_.pick(services().random().below(table_.total()));
    return i < 0 ? nullptr : prizeS[static_cast<std::size_t>(i)].prizeGo;
}

}  // namespace cp
