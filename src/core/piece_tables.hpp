#pragma once
// The weighted coin and prize tables. They decide what a tap, a shower, the joker and a prize coin
// bring, and they are the registry of piece kinds: lookups and the board snapshot know a kind only
// through a template listed here (weight 0 where it is never drawn).

#include <string>
#include <vector>

#include "platform/scene.hpp"

namespace cp {

struct Coin {
    std::string coinName;
    TemplateRef coinGo;
    float coinWeight = 0;
    Coin(std::string name, TemplateRef go, float weight)
        : coinName(std::move(name)), coinGo(std::move(go)), coinWeight(weight) {}
};

struct Prize {
    std::string prizeName;
    TemplateRef prizeGo;
    float prizeWeight = 0;
    Prize(std::string name, TemplateRef go, float weight)
        : prizeName(std::move(name)), prizeGo(std::move(go)), prizeWeight(weight) {}
};

/// Cumulative weights and the draw over them, shared by both tables.
class WeightedTable {
  public:
    void build(const std::vector<float>& weights);
    /// The first index whose cumulative weight is above r; -1 for an empty or weightless table.
    int pick(float r) const;
    float total() const { return cumulative_.empty() ? 0 : cumulative_.back(); }
    const std::vector<float>& cumulative() const { return cumulative_; }

  private:
    std::vector<float> cumulative_;
};

class CoinsManagerScript : public Component {
  public:
    std::vector<Coin> coinS;

    void awake() override { CreateProbalitiesTab(); }
    /// A coin template drawn by weight; null for a table that cannot be drawn from.
    TemplateRef GetOneCoin();
    /// A "CoinWall" or "CoinPrize" template, each qualifying entry equally likely; null if none.
    TemplateRef GetOneSpecialCoin();
    const std::vector<float>& coinProbaTab() const { return table_.cumulative(); }

  private:
    void CreateProbalitiesTab();
    WeightedTable table_;
};

class PrizesManagerScript : public Component {
  public:
    std::vector<Prize> prizeS;

    void awake() override { CreateProbalitiesTab(); }
    TemplateRef GetOnePrize();
    const std::vector<float>& prizeProbaTab() const { return table_.cumulative(); }

  private:
    void CreateProbalitiesTab();
    WeightedTable table_;
};

}  // namespace cp
