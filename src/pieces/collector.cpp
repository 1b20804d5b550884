#include "pieces/collector.hpp"

#include <array>
#include <string_view>

#include "core/game_manager.hpp"
#include "inventory/inventory.hpp"
#include "online/achievements.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/prize_basic.hpp"
#include "platform/physics.hpp"

namespace cp {

namespace {
constexpr std::array<std::string_view, 6> kCurrencyCoinTags = {"BitCoin",  "DogeCoin",  "Dash",
                                                               "Ethereum", "BlackCoin", "LiteCoin"};
}

void CoinCollectorScript::awake() {
    if (auto* hub = scene().findWithTag("GameController")) {
        inventory = hub->getComponent<Inventory>();
        gameManagerScript = hub->getComponent<GameManagerScript>();
        achievements = hub->getComponent<Achievements>();
    }
    thisCollector = &gameObject();
    thisCollector->setTag("CoinCollector");
    if (auto* c = thisCollector->getComponent<Collider>())
        c->setTrigger(false);
    else
        thisCollector->addComponent<Collider>();
}

void CoinCollectorScript::onContact(GameObject& p) {
    if (!gameManagerScript) return;
    GameManagerScript& hub = *gameManagerScript;

    if (auto* c = p.getComponent<CoinStandardScript>()) {
        if (inventory) inventory->CoinsCollected += 1;
        if (achievements) achievements->CheckAchievements();
        hub.SetPlayerActualCoins(c->pointValue);
        walletCredited_ += static_cast<long long>(c->pointValue) * hub.valueMultipactor;
        if (inventory) inventory->bitcoins += c->GetBitcoinValue(c->coinType);
        hub.SetplayerXP(c->GetxpValue());
        hub.CreateEffect(c->collectEffect);
        ++coinsCollected_;
    }
    if (auto* q = p.getComponent<PrizeBasicScript>()) {
        hub.SetPlayerActualCoins(q->pointValue);
        walletCredited_ += static_cast<long long>(q->pointValue) * hub.valueMultipactor;
        hub.SetplayerXP(q->xPValue);
        hub.CreateEffect(q->collectEffect);
        ++prizesCollected_;
    }

    const std::string& tag = p.tag();
    for (std::string_view currency : kCurrencyCoinTags)
        if (tag == currency) scene().destroy(p);

    if (tag == "CoinWall") {
        hub.MoveWalls();
        scene().destroy(p);
    } else if (tag == "CoinPrize") {
        invoke(1.0f, [this] { GivePrize(); });
        scene().destroy(p);
    } else if (tag == "CoinJoker") {
        hub.TransformXCoins();
        scene().destroy(p);
    } else if (tag == "CoinBigToken") {
        invoke(2.0f, [this] { DropBitcoin(); });
        scene().destroy(p);
    } else if (tag == "CoinDoubleXp") {
        hub.DoublepXPTime();
    } else if (tag == "CoinDoubleValue") {
        hub.DoublepValueTime();
        scene().destroy(p);
    } else if (tag == "CoinShower") {
        hub.CoinShower();
        scene().destroy(p);
    } else if (tag == "CoinExpand") {
        hub.CoinExpander();
    }

    if (inventory)
        if (int* counter = inventory->counterForPrizeTag(tag)) {
            *counter += 1;
            scene().destroy(p);
        }
}

void CoinCollectorScript::GivePrize() {
    gameManagerScript->SpawnOnePrize();
}
void CoinCollectorScript::DropBitcoin() {
    gameManagerScript->CreateTheBigCoin();
}

}  // namespace cp
