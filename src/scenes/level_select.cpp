/*
 * Lays out one entry per board recipe and decides at each press whether to explain, close the
 * panel or change the board. The widgets are created once; afterwards the hub's player level
 * decides what is open, read by an entry when it is pressed and by the badge watcher as frames
 * pass. All entries answer through one shared hint line, which the opening control resets. The
 * watcher needs the same panel that the control toggles, because seeing it open is what clears the
 * badge.
 */
#include "scenes/level_select.hpp"

#include <string>

#include "core/game_manager.hpp"
#include "inventory/palette.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "scenes/board_recipes.hpp"
#include "scenes/hud.hpp"
#include "settings/panels.hpp"

namespace cp {

namespace {

constexpr Color kLockedTile{0.32f, 0.34f, 0.42f, 1};
constexpr Color kEntryColors[] = {
    {0.13f, 0.30f, 0.45f, 1}, {0.33f, 0.16f, 0.45f, 1}, {0.45f, 0.20f, 0.12f, 1}};

}  // namespace

void NewBoardBadge::start() {
    // The level the player arrives with counts as seen, so boards opened in earlier visits raise
    // no badge.
    if (hub) seenLevel_ = hub->playerLevel;
    if (badge) badge->setActive(false);
}

void NewBoardBadge::update() {
    if (!hub || !badge) return;
    // The open panel shows the news itself, so the seen level follows the player's and the badge
    // goes. After closing, only later unlocks count.
    if (panel && panel->activeSelf()) {
        seenLevel_ = hub->playerLevel;
        if (badge->activeSelf()) badge->setActive(false);
        return;
    }
    bool opened = false;
    // A level counts when it lies above the seen one and at or below the present one. With 3 seen
    // and an unlock at 5, level 4 gives nothing, while 5 or 7 sets the badge.
    for (int level : unlockLevels) opened = opened || (seenLevel_ < level && level <= hub->playerLevel);
    if (opened != badge->activeSelf()) badge->setActive(opened);
}

LevelSelect buildLevelSelect(Scene& scene, GameManagerScript& hub, const BoardRecipe& current) {
    LevelSelect out;
    GameObject& panel =
        addPanel(scene, "LevelSelectPanel", {80, 330, 920, 1260}, {0.04f, 0.05f, 0.11f, 0.95f});
    addLabel(scene, "LevelSelectTitle", "Boards", {80, 360, 920, 100}, 76, &panel, TextAlign::Center,
             palette::kGold);
    Label& hint = addLabel(scene, "LevelSelectHint", "Your level opens new boards.", {80, 1300, 920, 60}, 38,
                           &panel, TextAlign::Center, palette::kSoftText);
    out.hint = &hint.gameObject();

    const std::vector<BoardRecipe>& boards = boardRecipes();
    float y = 490;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const BoardRecipe& board = boards[i];
        const std::string n = std::to_string(board.scene);
        const std::string title = std::string(board.title);
        const bool here = board.scene == current.scene;

        GameObject& entry = scene.createObject("Board" + n + "Button", &panel);
        auto& change = entry.addComponent<ChangeLevel>();
        change.level = board.scene;
        // Set now: the entry may be pressed before its first frame, and a change must never skip the save.
        change.gameManagerScript = &hub;
        auto& button = entry.addComponent<Button>();
        button.rect = {130, y, 820, 240};
        button.color = kEntryColors[i % 3];
        button.text = "";

        // The picture tile turns from a grey lock to the board's number once its level is reached.
        GameObject& tile = scene.createObject("Board" + n + "Picture", &entry);
        auto& picture = tile.addComponent<Image>();
        picture.rect = {160, y + 30, 180, 180};
        picture.color = kLockedTile;
        picture.picture = "";
        addLabel(scene, "Board" + n + "Title", "Board " + n + " · " + title, {370, y + 30, 560, 80}, 52,
                 &entry, TextAlign::Left);

        // The locked and unlocked groups put their text in the same place, so one of them has to
        // be hidden. The entry starts as locked.
        GameObject& locked = scene.createObject("Board" + n + "Locked", &entry);
        addLabel(scene, "Board" + n + "LockedText", "Reach level " + std::to_string(board.completedLevel),
                 {370, y + 120, 560, 70}, 42, &locked, TextAlign::Left, palette::kSoftText);
        addLabel(scene, "Board" + n + "LockMark", "LOCKED", {160, y + 95, 180, 50}, 34, &locked,
                 TextAlign::Center, {0.85f, 0.85f, 0.9f, 1});
        GameObject& unlocked = scene.createObject("Board" + n + "Unlocked", &entry);
        addLabel(scene, "Board" + n + "UnlockedText", here ? "You are here" : "Tap to play",
                 {370, y + 120, 560, 70}, 42, &unlocked, TextAlign::Left, palette::kGold);
        unlocked.setActive(false);

        auto& progression = tile.addComponent<Progression>();
        progression.completedLevel = board.completedLevel;
        progression.manager = &hub.gameObject();
        progression.locked = &locked;
        progression.unlocked = &unlocked;
        progression.completed = n;

        const int needed = board.completedLevel;
        // The references name scene objects that outlive this function; needed, here and title
        // belong to one pass of the loop and are copied.
        button.onClick = [&hub, &change, &hint, &panel, needed, here, title] {
            // Tested at the press, so an entry opens as soon as the level is reached, without a
            // rebuild. At level 4 an entry that needs 5 only explains itself.
            if (hub.playerLevel < needed) {
                hint.setText("Reach level " + std::to_string(needed) + " to open " + title + ".");
                hint.color = palette::kGold;
                return;
            }
            // The player is already on this board, so closing the panel is enough and no change is
            // asked for.
            if (here) {
                panel.setActive(false);
                return;
            }
            if (!change.change()) {
                hint.setText("Could not save this board, so it stays open.");
                hint.color = {1.0f, 0.45f, 0.35f, 1};
            }
        };
        // Each entry is 240 high with a gap of 30, so the first three start at 490, 760 and 1030.
        // The third ends at 1270, just above the hint at 1300; a fourth would cover the hint.
        y += 270;
    }

    addButton(
        scene, "CloseLevelSelectButton", "Close", {340, 1400, 400, 110}, [&panel] { panel.setActive(false); },
        &panel);
    panel.setActive(false);
    out.panel = &panel;

    Button& open = addButton(scene, "LevelSelectButton", "Boards", {220, 265, 200, 90},
                             [&panel, &hint] {
                                 // Wipes the refusal or save error of an earlier press before the
                                 // panel shows again.
                                 hint.setText("Your level opens new boards.");
                                 hint.color = palette::kSoftText;
                                 panel.setActive(!panel.activeSelf());
                             },
                             nullptr, {0.25f, 0.28f, 0.40f, 1});
    open.fontSize = 36;
    out.openButton = &open.gameObject();

    GameObject& badge =
        addPanel(scene, "NewBoardBadge", {370, 250, 70, 46}, {0.95f, 0.25f, 0.2f, 1}, &open.gameObject());
    addLabel(scene, "NewBoardBadgeText", "NEW", {370, 250, 70, 46}, 26, &badge);
    // The watcher sits on the control rather than on the badge, since it has to keep running while
    // the badge is hidden.
    auto& watch = open.gameObject().addComponent<NewBoardBadge>();
    watch.hub = &hub;
    watch.badge = &badge;
    watch.panel = &panel;
    for (const BoardRecipe& board : boards) watch.unlockLevels.push_back(board.completedLevel);
    return out;
}

}  // namespace cp
