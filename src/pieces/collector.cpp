#include "pieces/collector.hpp"

#include <array>
#include <string_view>

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/prize_basic.hpp"
#include "platform/physics.hpp"
#include "platform/renderable.hpp"

namespace cp {

namespace {
// Spellings must match the piece tags exactly, capitals included, since the comparison below is a
// plain string equality.
constexpr std::array<std::string_view, 6> kCurrencyCoinTags = {"BitCoin",  "DogeCoin",  "Dash",
                                                               "Ethereum", "BlackCoin", "LiteCoin"};
}

void CoinCollectorScript::awake() {
    inventory = contract::onHub<Inventory>(scene());
    gameManagerScript = contract::onHub<GameManagerScript>(scene());
    thisCollector = &gameObject();
    thisCollector->setTag(std::string(contract::kCoinCollector));
    if (auto* c = thisCollector->getComponent<Collider>())
        c->setTrigger(false);
    else
        thisCollector->addComponent<Collider>();
}

void CoinCollectorScript::onContact(GameObject& p) {
    if (!gameManagerScript) return;
    GameManagerScript& hub = *gameManagerScript;

    Credit credit;
    credit.position = p.position();
    credit.tag = p.tag();
    if (auto* look = p.getComponent<MeshRenderer>()) {
        credit.color = look->color;
        credit.detail = look->detail;
        credit.mark = look->mark;
    }
    bool credited = false;
    if (auto* c = p.getComponent<CoinStandardScript>()) {
        if (inventory) inventory->CoinsCollected += 1;
        if (ProgressCheck* achievements = hub.board.achievements) achievements->CheckAchievements();
        hub.SetPlayerActualCoins(c->pointValue);
        credit.walletCoins += c->pointValue * hub.valueMultipactor;
        credit.currency = c->GetBitcoinValue(c->coinType);
        if (inventory) inventory->bitcoins += credit.currency;
        hub.SetplayerXP(c->GetxpValue());
        // The rules' effect plays in the effect zone; the payout floats up at the piece (feedback).
        hub.CreateEffect(c->collectEffect);
        ++coinsCollected_;
        credited = true;
        // A burst of coins over the edge pays a little extra; the next combo needs a fresh burst.
        // One bonus a burst: coins that follow a paid combo within the window only extend it.
        const double now = time().time;
        const bool sameBurst = now - lastComboCoin_ <= kComboSeconds;
        if (sameBurst) lastComboCoin_ = now;
        recentCoins_.push_back(now);
        while (now - recentCoins_.front() > kComboSeconds) recentCoins_.pop_front();
        if (!sameBurst && static_cast<int>(recentCoins_.size()) >= kComboCoins) {
            recentCoins_.clear();
            lastComboCoin_ = now;
            ++combos_;
            if (inventory) {
                inventory->bitcoins += kComboBonus;
                credit.comboBonus = kComboBonus;
                credit.currency += kComboBonus;
            }
        }
    }
    if (auto* q = p.getComponent<PrizeBasicScript>()) {
        hub.SetPlayerActualCoins(q->pointValue);
        credit.walletCoins += q->pointValue * hub.valueMultipactor;
        hub.SetplayerXP(q->xPValue);
        hub.CreateEffect(q->collectEffect);
        ++prizesCollected_;
        credit.prize = true;
        credited = true;
    }
    walletCredited_ += credit.walletCoins;

    // A credited piece leaves the board whatever its own sounds do: left lying on the collector it
    // would be saved, restored and paid again at the next launch. The tags below go in any case.
    bool remove = credited;
    const std::string& tag = p.tag();
    for (std::string_view currency : kCurrencyCoinTags)
        if (tag == currency) credit.currencyCoin = remove = true;

    if (tag == "CoinWall") {
        hub.MoveWalls();
        remove = true;
    } else if (tag == "CoinPrize") {
        invoke(1.0f, [this] { GivePrize(); });
        remove = true;
    } else if (tag == "CoinJoker") {
        hub.TransformXCoins();
        remove = true;
    } else if (tag == "CoinBigToken") {
        invoke(2.0f, [this] { DropBitcoin(); });
        remove = true;
    } else if (tag == "CoinDoubleXp") {
        hub.DoublepXPTime();
    } else if (tag == "CoinDoubleValue") {
        hub.DoublepValueTime();
        remove = true;
    } else if (tag == "CoinShower") {
        hub.CoinShower();
        remove = true;
    } else if (tag == "CoinExpand") {
        hub.CoinExpander();
    }

    if (inventory)
        if (int* counter = inventory->counterForPrizeTag(tag)) {
            *counter += 1;
            remove = true;
        }

    if (remove) scene().destroy(p);
    if (credited && onCredit) onCredit(credit);
}

void CoinCollectorScript::GivePrize() {
    gameManagerScript->SpawnOnePrize();
}
void CoinCollectorScript::DropBitcoin() {
    gameManagerScript->CreateTheBigCoin();
}

}  // namespace cp
