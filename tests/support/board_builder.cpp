/*
 * Puts a hub object together from the parts a test asks for, in three steps: the components go
 * onto one controller, the companions are handed to the hub's board, and the labels are created
 * and linked. The scene owns what is made here, so the returned pointers are good only as long as
 * that scene.
 */
#include "support/board_builder.hpp"

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "online/achievements.hpp"
#include "persistence/regen_manager.hpp"
#include "persistence/save_manager.hpp"
#include "platform/gui.hpp"

namespace cp::test {

BuiltBoard buildController(Scene& scene, const BoardParts& parts) {
    BuiltBoard b;
    // Name and tag are the same contract constant, so a lookup by either one finds the hub.
    GameObject& controller = scene.createObject(std::string(contract::kGameController));
    controller.setTag(std::string(contract::kGameController));
    b.controller = &controller;
    // Components are added in the order a board scene has them: the hub takes its companions in
    // its creation step, after all of them exist.
    b.hub = &controller.addComponent<GameManagerScript>();
    if (parts.inventory) b.inventory = &controller.addComponent<Inventory>();
    if (parts.publicObjects) b.publicObjects = &controller.addComponent<PublicObjects>();
    if (parts.tables) {
        b.coins = &controller.addComponent<CoinsManagerScript>();
        b.coins->coinS = parts.coins;
        b.prizes = &controller.addComponent<PrizesManagerScript>();
        b.prizes->prizeS = parts.prizes;
    }
    if (parts.saveManager) b.saveManager = &controller.addComponent<SaveManagerScript>();
    if (parts.regenManager) b.regenManager = &controller.addComponent<RegenManagerScript>();
    if (parts.achievements) b.achievements = &controller.addComponent<Achievements>();
    // Handed over as the board builder does.
    b.hub->board.ledger = b.inventory;
    // A companion that was switched off is still null here, and the hub is handed that null.
    b.hub->board.store = b.saveManager;
    b.hub->board.regeneration = b.regenManager;
    b.hub->board.achievements = b.achievements;

    if (parts.labels) {
        auto label = [&scene](const char* name) -> Label* {
            return &scene.createObject(name).addComponent<Label>();
        };
        b.hub->coinText = label("CoinText");
        b.hub->playerLevelText = label("LevelText");
        b.hub->xpCurrentToNextLevelText = label("XpCurrentText");
        b.hub->xpTotalToNextLevelText = label("XpTotalText");
        b.hub->timerOnlineText = label("TimerText");
        b.timeLeft = &scene.createObject("TimeLeft");
        b.timeLeft->addComponent<Label>().text = "Next coin in";
        // Labels and public objects are separate choices. The caption object is linked when both
        // are on; without public objects it is still created and returned.
        if (b.publicObjects) b.publicObjects->TimeLeft = b.timeLeft;
    }
    return b;
}

}  // namespace cp::test
