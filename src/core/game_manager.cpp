/*
 * Keeps the wallet, XP and level of the board, and turns effects such as showers, prizes, walls
 * and bombs into spawned pieces or calls on the board's other parts. awake wires up the tables,
 * starts the pusher and builds the level table; start then restores a saved game or sets up a
 * first one, and needs that table for its level check. Coin changes made here go through
 * setWallet, which limits the value and refreshes the label. Timed effects are coroutines that
 * share state through members such as the multipliers and showerOn.
 */
#include "core/game_manager.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/piece_tables.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

namespace cp {

// --- creation and first frame -----------------------------------------------------------------

void GameManagerScript::awake() {
    showerPosition = {3.2f, 8, 0};
    if (auto* publicObjects = getComponent<PublicObjects>()) {
        nuke = publicObjects->nuke;
        showerZone = publicObjects->ShowerZone;
        showerEffect = publicObjects->ShowerEffect;
    }
    prizeManagerScript = getComponent<PrizesManagerScript>();
    coinManagerScript = getComponent<CoinsManagerScript>();
    // The pusher's end points are recorded first, since SetPusherSpeed sets it moving between
    // them.
    if (board.pusher) board.pusher->InitPusherData();
    SetPusherSpeed();
    SetGroundCaract();
    CreateLevelCapTab();
}

void GameManagerScript::start() {
    invoke(1.0f, [this] { EnableCoinSound(); });
    PreferenceStore& prefs = services().prefs();
    // With saving off the flag is cleared, so each start takes the first-play branch below.
    if (!useSave) prefs.setInt("firstPlay", 0);

    if (prefs.getInt("firstPlay") != 0) {
        // Taken before the load, removed after it (at the end of the frame either way): a returning
        // player whose board is gone keeps the scene's own pieces as the fresh board.
        const std::vector<GameObject*> built = FindAllCoinsAndPrizesOnTheGround();
        BoardStore* save = board.store;
        if (save) save->LoadAllCoinsAndPrizesOnGround();
        if (!save || save->boardLost().empty())
            for (GameObject* piece : built) scene().destroy(*piece);
        // Offline coins fill the wallet up to the ceiling and no further. With a ceiling of 50, a
        // wallet of 45 and 20 regenerated coins gives 50, while a wallet of 60 skips this block
        // and keeps its 60.
        if (playerActualCoins < tuning.regenOfflineMaxCoin) {
            int regenerated = 0;
            if (board.regeneration) regenerated = board.regeneration->GetTotalCoinRegenOffline();
            setWallet(std::min<std::int64_t>(std::int64_t{playerActualCoins} + regenerated,
                                             tuning.regenOfflineMaxCoin));
        }
    } else {
        prefs.setInt("Vibrate", 1);
        prefs.setFloat("Volume", 1.0f);
        prefs.setInt("level", 1);
        setWallet(tuning.startingCoin);
        // "firstPlay" = 1 goes into the store only inside the first whole save, made now: a session
        // killed before it starts as a first play again, never as a resumed game with nothing saved.
        if (BoardStore* save = board.store) {
            save->BeginFirstPlay(useSave);
            save->SaveAllData();
        } else {
            prefs.setInt("firstPlay", 1);
        }
        // Frozen until the first-play panel's close control calls UnPause.
        scene().mutableTime().timeScale = 0;
    }
    updateCoinLabel();
    // CheckLevel works out the fields that UpdateXPUI shows, hence the order. No level reward is
    // paid here, as payLevelUps is not called.
    CheckLevel();
    UpdateXPUI();
}

// --- wallet and experience --------------------------------------------------------------------

void GameManagerScript::updateCoinLabel() {
    if (coinText) coinText->setText(std::to_string(playerActualCoins));
}

void GameManagerScript::SetPlayerActualCoins(int coinsToAdd) {
    SetPlayerActualCoins(coinsToAdd, false);
}

// Takes 64 bits so that callers can add or multiply without overflow; the result is held between 0
// and the largest int, so a full wallet stays full instead of wrapping to a negative number.
void GameManagerScript::setWallet(std::int64_t coins) {
    if (coins < 0) {
        services().log().warning("Wallet would be " + std::to_string(coins) + "; it stays at 0");
        coins = 0;
    }
    playerActualCoins = static_cast<int>(std::min<std::int64_t>(coins, std::numeric_limits<int>::max()));
    updateCoinLabel();
}

void GameManagerScript::SetPlayerActualCoins(int coinsToAdd, bool resetPreviousValue) {
    if (resetPreviousValue) {
        setWallet(coinsToAdd);
        return;
    }
    // Doubled value doubles what the player is paid, never what a drop costs.
    const std::int64_t amount = coinsToAdd > 0 ? std::int64_t{coinsToAdd} * valueMultipactor : coinsToAdd;
    // With valueMultipactor at 2, adding 5 pays 10 while adding -5 takes just 5.
    setWallet(std::int64_t{playerActualCoins} + amount);
}

bool GameManagerScript::SpendPlayerCoins(int cost) {
    // A negative cost would add coins, so it is refused like one the wallet cannot cover; on false
    // nothing has changed.
    if (cost < 0 || playerActualCoins < cost) return false;
    setWallet(std::int64_t{playerActualCoins} - cost);
    return true;
}

void GameManagerScript::SetplayerXP(int xPToAdd) {
    int gain = xPToAdd * XPMultipactor;
    playerXP += gain;
    if (board.ledger) board.ledger->addLifetimeXp(gain);
    // The old level is kept before CheckLevel overwrites it, so that payLevelUps can pay for every
    // level this gain crosses.
    const int before = playerLevel;
    CheckLevel();
    payLevelUps(before);
    UpdateXPUI();
}

// A reset takes the value as it stands, without the multiplier. Unlike SetplayerXP, neither branch
// adds to the ledger's lifetime total.
void GameManagerScript::SetplayerXp(int xpToAdd, bool resetPreviousXp) {
    const int before = playerLevel;
    if (resetPreviousXp)
        playerXP = xpToAdd;
    else
        playerXP += xpToAdd * XPMultipactor;
    CheckLevel();
    // A restored level was paid when it was earned.
    if (!resetPreviousXp) payLevelUps(before);
    UpdateXPUI();
}

// Levels 2 to 5 pay levelUpCoins once, level 6 twice and level 7 three times, as max(1, level - 4)
// gives 1, 2 and 3.
int GameManagerScript::levelUpReward(int level) const {
    if (level < 2) return 0;
    // The same for the levels that unlock boards; from level 6 on, where nothing else is new, it grows.
    return levelUpCoins * std::max(1, level - 4);
}

void GameManagerScript::payLevelUps(int before) {
    if (before < 1) return;
    // Going from level 3 to 6 pays for 4, 5 and 6, which is 1 + 1 + 2 = 4 times levelUpCoins. A
    // level that stays the same or falls never enters the loop.
    for (int level = before + 1; level <= playerLevel; ++level) {
        const int reward = levelUpReward(level);
        if (reward <= 0) continue;
        SetPlayerActualCoins(reward);
        // SetPlayerActualCoins applies the value multiplier itself, so the tally multiplies too,
        // to match the amount credited.
        levelUpCoinsPaid += reward * valueMultipactor;
    }
}

void GameManagerScript::CreateLevelCapTab() {
    levelCapTab = buildLevelCaps(XpPerLevel);
}

void GameManagerScript::CheckLevel() {
    if (!manageXP || levelCapTab.empty()) return;
    int before = playerLevel;
    // The level is worked out from the total XP each time rather than stepped up, so one large
    // gain can cross several levels at once.
    LevelState s = evaluateLevel(levelCapTab, XpPerLevel, playerXP);
    playerLevel = s.level;
    xpCurrentToNextLevel = s.current;
    xpTotalToNextLevel = s.total;
    if (playerLevel != before) PlayerLevelUp();
}

void GameManagerScript::PlayerLevelUp() {
    services().rating().requestShow();
}

void GameManagerScript::UpdateXPUI() {
    if (!manageXP) return;
    if (playerLevelText) playerLevelText->setText(std::to_string(playerLevel));
    if (xpTotalToNextLevelText) xpTotalToNextLevelText->setText(std::to_string(xpTotalToNextLevel));
    if (xpCurrentToNextLevelText) xpCurrentToNextLevelText->setText(std::to_string(xpCurrentToNextLevel));
    if (!loadingBar) {
        services().log().info("No loading bar");
    } else {
        // A top level whose last step is 0 has no span: the bar shows full rather than 0 / 0.
        loadingBar->fillAmount = xpTotalToNextLevel == 0 ? 1.0f
                                                         : static_cast<float>(xpCurrentToNextLevel) /
                                                               static_cast<float>(xpTotalToNextLevel);
    }
}

void GameManagerScript::Pause() {
    scene().mutableTime().timeScale = 0;
}
void GameManagerScript::UnPause() {
    scene().mutableTime().timeScale = 1;
}

void GameManagerScript::SaveGame() {
    if (board.store) board.store->SaveAllData();
}

void GameManagerScript::RequestSave() {
    if (board.store) board.store->RequestSave();
}

void GameManagerScript::LoadGame() {
    if (board.store) board.store->LoadAllCoinsAndPrizesOnGround();
}

// --- board effects ------------------------------------------------------------------------------

void GameManagerScript::SetPusherSpeed() {
    if (board.pusher) board.pusher->SetPusherSpeed(tuning.pusherSpeed);
}

void GameManagerScript::SetGroundCaract() {
    PhysicsMaterial m;
    m.dynamicFriction = tuning.groundFriction;
    m.staticFriction = 0;
    m.frictionCombine = CombineMode::Minimum;
    m.bounciness = tuning.groundBounciness;
    m.bounceCombine = CombineMode::Minimum;
    if (ground)
        if (auto* c = ground->getComponent<Collider>()) c->setMaterial(m);
    if (pusher)
        if (auto* c = pusher->getComponent<Collider>()) c->setMaterial(m);
    if (walls)
        if (auto* c = walls->getComponentInChildren<Collider>()) c->setMaterial(m);
}

std::vector<GameObject*> GameManagerScript::FindAllCoinsOnTheGround() const {
    std::vector<GameObject*> out;
    if (!coinManagerScript) return out;
    // Pieces are found by their template's tag, so an entry without a template is skipped, and the
    // list is free of repeats only while each entry has a tag of its own.
    for (const Coin& entry : coinManagerScript->coinS) {
        if (!entry.coinGo) continue;
        for (GameObject* o : scene().findAllWithTag(entry.coinGo->tag)) out.push_back(o);
    }
    return out;
}

std::vector<GameObject*> GameManagerScript::FindAllPrizesOnTheGround() const {
    std::vector<GameObject*> out;
    if (!prizeManagerScript) return out;
    for (const Prize& entry : prizeManagerScript->prizeS) {
        if (!entry.prizeGo) continue;
        for (GameObject* o : scene().findAllWithTag(entry.prizeGo->tag)) out.push_back(o);
    }
    return out;
}

std::vector<GameObject*> GameManagerScript::FindAllCoinsAndPrizesOnTheGround() const {
    std::vector<GameObject*> out = FindAllCoinsOnTheGround();
    std::vector<GameObject*> prizes = FindAllPrizesOnTheGround();
    out.insert(out.end(), prizes.begin(), prizes.end());
    return out;
}

Vec3 GameManagerScript::RandPosInAZone(GameObject* goZone) {
    if (!goZone) return {};
    Collider* zoneCollider = nullptr;
    // The nearest collider on the zone or one of its parents gives the size; with none, the result
    // is the zone's own position. Offsets run up to the full size either way, so a centre of 0 and
    // a width of 4 give -4 to 4.
    for (GameObject* o = goZone; o && !zoneCollider; o = o->parent())
        zoneCollider = o->getComponent<Collider>();
    Vec3 size = zoneCollider ? zoneCollider->bounds().size() : Vec3{};
    Vec3 p = goZone->position();
    Random& random = services().random();
    float x = random.range(p.x - size.x, p.x + size.x);
    float y = random.range(p.y - size.y, p.y + size.y);
    float z = random.range(p.z - size.z, p.z + size.z);
    return {x, y, z};
}

// The template is dereferenced without a test, so callers check it for null first.
GameObject& GameManagerScript::spawn(const TemplateRef& tpl, Vec3 position) {
    return scene().instantiate(*tpl, position, tpl->rotation);
}

void GameManagerScript::CreateEffect(const TemplateRef& effectGO) {
    if (!effectGO) return;
    spawn(effectGO, RandPosInAZone(effectZone));
}

float GameManagerScript::wallDurationWithUpgrade() const {
    return steppedUp(tuning.wallDuration, board.ledger ? std::max(0, board.ledger->wallTimeUpgrades()) : 0,
                     tuning.wallTimeStep);
}

float GameManagerScript::showerCoinsWithUpgrade() const {
    return steppedUp(static_cast<float>(tuning.showerCoinNumber),
                     board.ledger ? std::max(0, board.ledger->showerUpgrades()) : 0, tuning.showerCoinsStep);
}

// Carries the fraction of a coin over to the next shower: at 10.5 coins each, the first gives 10
// and keeps 0.5, the second has 11.0 due and gives 11. The added 1e-4 lets a sum that float
// rounding left just under 11 still count as 11; the remainder is then slightly negative, which
// the max turns into 0.
int GameManagerScript::nextShowerCoins() {
    const float due = showerCoinsWithUpgrade() + showerCarry_;
    const int whole = static_cast<int>(due + 1e-4f);
    showerCarry_ = std::max(0.0f, due - static_cast<float>(whole));
    return whole;
}

void GameManagerScript::MoveWalls() {
    realWallDuration = wallDurationWithUpgrade();
    services().log().info(std::to_string(realWallDuration));
    ++effects.wallsRaised;
    if (board.walls) board.walls->MoveWalls(realWallDuration, tuning.wallSpeed);
}

void GameManagerScript::SpawnOnePrize() {
    if (!prizeManagerScript || !tapHereZone) return;
    TemplateRef tpl = prizeManagerScript->GetOnePrize();
    if (!tpl) return;
    Vec3 size;
    if (auto* c = tapHereZone->getComponent<Collider>()) size = c->bounds().size();
    Vec3 p = tapHereZone->position();
    Random& random = services().random();
    // A quarter of the size either way keeps the prize over the zone's middle half: a width of 8
    // gives -2 to 2 around the centre.
    float x = random.range(p.x - size.x / 4, p.x + size.x / 4);
    float z = random.range(p.z - size.z / 4, p.z + size.z / 4);
    float y = p.y + 2 * tuning.spawnHeightFromGround;
    spawn(tpl, {x, y, z});
    ++effects.prizesSpawned;
}

void GameManagerScript::TransformXCoins() {
    ++effects.jokers;
    if (!coinManagerScript) return;
    std::vector<GameObject*> coins = scene().findAllWithTag("CoinStandard");
    for (int pass = 0; pass < tuning.jokerCoinNumber + 1; ++pass) {
        if (coins.empty()) continue;
        int index = services().random().range(0, static_cast<int>(coins.size()));
        TemplateRef tpl = coinManagerScript->GetOneSpecialCoin();
        // Without a special coin to put in its place the coin stays: the player loses nothing.
        if (!tpl) return;
        GameObject* chosen = coins[static_cast<std::size_t>(index)];
        scene().instantiate(*tpl, chosen->position(), chosen->rotation());
        scene().destroy(*chosen);
        // Taken off the list because a destroyed object may stay in the scene until the frame
        // ends, and a later pass must not draw it again.
        coins.erase(coins.begin() + index);
    }
}

void GameManagerScript::CreateTheBigCoin() {
    if (!bigCoinGo || !tapHereZone) return;
    Vec3 p = tapHereZone->position();
    spawn(bigCoinGo, {p.x + 3, p.y + 4 * tuning.spawnHeightFromGround, p.z});
    ++effects.bigCoins;
}

void GameManagerScript::ReleaseTheBomb() {
    if (!nuke || !tapHereZone) return;
    Vec3 p = tapHereZone->position();
    spawn(nuke, {p.x + 3, p.y + 4 * tuning.spawnHeightFromGround, p.z});
    ++effects.bombs;
}

void GameManagerScript::DoublepXPTime() {
    ++effects.xpDoublings;
    startRoutine(MultiplXpTime(2));
}

void GameManagerScript::DoublepValueTime() {
    ++effects.valueDoublings;
    startRoutine(MultiplValueTime(2));
}

Routine GameManagerScript::MultiplXpTime(int multiplicator) {
    XPMultipactor = multiplicator;
    co_await wait(tuning.multiplXpDuration);
    XPMultipactor = 1;
}

Routine GameManagerScript::MultiplValueTime(int multiplicator) {
    valueMultipactor = multiplicator;
    co_await wait(tuning.multiplValueDuration);
    valueMultipactor = 1;
}

void GameManagerScript::CoinShower() {
    startShower(false, std::nullopt);
}

void GameManagerScript::SpecialCoinShower() {
    startShower(true, std::nullopt);
}

// A fixed reward count leaves the carried fraction untouched; without one, startShower falls back
// on nextShowerCoins.
void GameManagerScript::RewardShower(bool special) {
    startShower(special,
                tuning.rewardShowerCoins > 0 ? std::optional<int>(tuning.rewardShowerCoins) : std::nullopt);
}

void GameManagerScript::startShower(bool special, std::optional<int> coins) {
    // Normal showers exclude one another, while a special one may start at any time. The refusal
    // comes before nextShowerCoins, so a dropped shower does not use up the carried fraction.
    if (!special && showerOn) {
        ++effects.showersDropped;
        return;
    }
    if (showerEffect) spawn(showerEffect, showerPosition);
    // A special shower is as large as a normal one. Growing the base count for it made every later
    // shower of the scene larger for good, so each sold set raised the return without end.
    const int count = coins ? *coins : nextShowerCoins();
    if (special) {
        ++effects.specialShowers;
        startRoutine(CreateSpecialCoinShower(count));
        return;
    }
    // Set before the routine starts, because the routine clears it at its end; set afterwards, it
    // could stay on for good after a shower of 0 coins that finished at once.
    showerOn = true;
    ++effects.showers;
    startRoutine(CreateCoinShower(count));
}

Routine GameManagerScript::CreateCoinShower(int coins) {
    realShowerCoinNumber = coins;
    for (int i = 0; i < realShowerCoinNumber; ++i) {
        // The wait comes before each coin, so 20 coins at a delay of 0.1 take about 2 seconds. A
        // turn in which the table yields nothing still costs its delay.
        co_await wait(tuning.showerCoinDelay);
        Vec3 position = RandPosInAZone(showerZone);
        TemplateRef tpl = coinManagerScript ? coinManagerScript->GetOneCoin() : nullptr;
        if (tpl) spawn(tpl, position);
    }
    showerOn = false;
}

Routine GameManagerScript::CreateSpecialCoinShower(int coins) {
    // Bounded by its own parameter, not the shared realShowerCoinNumber, so a special shower can
    // overlap a normal one without changing its length.
    for (int i = 0; i < coins; ++i) {
        co_await wait(tuning.showerCoinDelay);
        Vec3 position = RandPosInAZone(showerZone);
        TemplateRef tpl = coinManagerScript ? coinManagerScript->GetOneSpecialCoin() : nullptr;
        if (tpl) spawn(tpl, position);
    }
}

void GameManagerScript::CoinExpander() {
    ++effects.expansions;
    if (!coinManagerScript) return;
    // Each kind grows up to a ceiling measured on its own template, so repeated expansions cannot make
    // coins that wedge across the board; a coin at the ceiling stays as it is.
    for (const Coin& entry : coinManagerScript->coinS) {
        if (!entry.coinGo) continue;
        const Vec3 ceiling = entry.coinGo->scale * expanderCeiling;
        for (GameObject* coin : scene().findAllWithTag(entry.coinGo->tag)) {
            const Vec3 grown = coin->localScale() * tuning.expanderMultiplicator;
            // Each axis is limited on its own. With a template scale of 1, a ceiling factor of 1.5
            // and a multiplier of 1.2, a coin goes 1, 1.2, 1.44 and then 1.5, since 1.728 is cut.
            // The inner max keeps a coin that is already larger than the ceiling from being shrunk
            // to it.
            coin->setLocalScale({std::min(grown.x, std::max(ceiling.x, coin->localScale().x)),
                                 std::min(grown.y, std::max(ceiling.y, coin->localScale().y)),
                                 std::min(grown.z, std::max(ceiling.z, coin->localScale().z))});
        }
    }
}

}  // namespace cp
