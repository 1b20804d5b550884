/*
 * Builds the board's whole screen in one pass and hands out pointers to the parts that other code
 * updates. The small builders each create a scene object with one widget. buildHud uses them to
 * fill the top bar, the lights, the panels and the row of controls, and wires the results into the
 * hub, the tap zone's script and the returned Hud. Creation order matters: what is made later lies
 * over what was made earlier, and the lookup of controls by name needs the inventory screens to be
 * built first. Two small components then keep dependent texts current on each update.
 */
#include "scenes/hud.hpp"

#include "board/tap_here.hpp"
#include "core/game_manager.hpp"
#include "inventory/inventory.hpp"
#include "inventory/palette.hpp"
#include "inventory/screen_layout.hpp"
#include "persistence/regen_manager.hpp"
#include "platform/engine.hpp"
#include "platform/format.hpp"
#include "scenes/catalogue.hpp"
#include "scenes/feedback.hpp"
#include "scenes/inventory_screens.hpp"
#include "settings/panels.hpp"

namespace cp {

namespace {

/// Shows its label only while another label has something to say ("next coin in" without a number
/// reads as a fault).
class CaptionOfNumber : public Component {
  public:
    // The label being watched. With no label set, or with an empty text in it, the caption on this
    // component's own object is disabled.
    Label* number = nullptr;
    void update() override {
        if (auto* caption = getComponent<Label>()) caption->enabled = number && !number->text.empty();
    }
};

/// The free-coins panel's text: the regeneration rule in its current numbers.
class RegenRuleText : public Component {
  public:
    // With this null, update leaves both labels as they are. Each label may also be null on its
    // own and is then skipped.
    RegenManagerScript* regen = nullptr;
    Label* playing = nullptr;
    Label* away = nullptr;
    // The sentences are rebuilt from the manager's getters on each update, so a changed interval
    // or maximum shows up without anyone notifying this component.
    void update() override {
        if (!regen) return;
        if (playing)
            playing->setText("While you play: 1 coin every " + formatInt(regen->onlineInterval()) +
                             " s, up to " + formatInt(regen->onlineMaxCoins()) + " coins.");
        if (away)
            away->setText("While you are away: 1 coin every " + formatInt(regen->offlineInterval()) +
                          " s, up to " + formatInt(regen->offlineMaxCoins()) + ".");
    }
};

}  // namespace

// Whatever alpha the caller gives is replaced by 1, so the 0.78 passed for the top bar has no
// effect on the result. Change the image on the returned object if a panel really has to be
// see-through.
GameObject& addPanel(Scene& scene, const std::string& name, Rect rect, Color color, GameObject* parent) {
    GameObject& o = scene.createObject(name, parent);
    auto& image = o.addComponent<Image>();
    image.rect = rect;
    // Panels are opaque: the board's bright edges would run through the rows of a see-through one,
    // and the renderer need not shade what they cover.
    image.color = {color.r, color.g, color.b, 1};
    return o;
}

Label& addLabel(Scene& scene, const std::string& name, const std::string& text, Rect rect, float fontSize,
                GameObject* parent, TextAlign align, Color color) {
    GameObject& o = scene.createObject(name, parent);
    auto& label = o.addComponent<Label>();
    label.text = text;
    label.rect = rect;
    label.fontSize = fontSize;
    label.align = align;
    label.color = color;
    return label;
}

// The font size is left at the widget's default. Callers that need another one, such as the 36 of
// the pause control, set it on the returned reference.
Button& addButton(Scene& scene, const std::string& name, const std::string& text, Rect rect,
                  std::function<void()> onClick, GameObject* parent, Color color) {
    GameObject& o = scene.createObject(name, parent);
    auto& button = o.addComponent<Button>();
    button.text = text;
    button.rect = rect;
    button.color = color;
    button.onClick = std::move(onClick);
    return button;
}

// Needs hub.tapHereZone and hub.tuning to be set beforehand: both are read once here, and without
// a tap zone the out-of-coins panel is not linked and the free-coins controls are not made. The
// button handlers capture hub by reference, so it has to outlive them.
Hud buildHud(Scene& scene, GameManagerScript& hub, Inventory& inventory) {
    Hud hud;
    const Color gold = palette::kGold;
    GameObject& top = addPanel(scene, "TopBar", layout::kTopBar, {0.02f, 0.03f, 0.08f, 0.78f});

    addLabel(scene, "CoinCaption", "COINS", layout::kCoinCaption, 34, &top, TextAlign::Left,
             palette::kSoftText);
    hub.coinText = &addLabel(scene, "CoinText", "0", layout::kCoinText, 88, &top, TextAlign::Left, gold);

    addLabel(scene, "LevelCaption", "LEVEL", layout::kLevelCaption, 34, &top, TextAlign::Right,
             palette::kSoftText);
    hub.playerLevelText =
        &addLabel(scene, "PlayerLevelText", "1", layout::kLevelText, 88, &top, TextAlign::Right);

    GameObject& timeLeft = scene.createObject("TimeLeft", &top);
    Label& timeLeftCaption = addLabel(scene, "TimeLeftCaption", "next coin in", layout::kTimeLeftCaption, 32,
                                      &timeLeft, TextAlign::Center, palette::kSoftText);
    // The number is a child of the top bar rather than of TimeLeft, and it starts empty, so its
    // caption stays hidden until a countdown is written into it.
    hub.timerOnlineText = &addLabel(scene, "TimerOnlineText", "", layout::kTimeLeftText, 64, &top);
    timeLeftCaption.gameObject().addComponent<CaptionOfNumber>().number = hub.timerOnlineText;
    hud.timeLeft = &timeLeft;

    // Two panels share one rectangle: the dark one is the track, and the green one made after it
    // lies on top and is filled by fraction, starting at 0.
    addPanel(scene, "XpBarBack", layout::kXpBar, {0.15f, 0.17f, 0.25f, 1}, &top);
    GameObject& bar = addPanel(scene, "XpBar", layout::kXpBar, {0.25f, 0.85f, 0.45f, 1}, &top);
    auto* barImage = bar.getComponent<Image>();
    barImage->filled = true;
    barImage->fillAmount = 0;
    hub.loadingBar = barImage;
    hub.xpCurrentToNextLevelText =
        &addLabel(scene, "XpCurrentText", "0", layout::kXpCurrent, 30, &top, TextAlign::Left);
    hub.xpTotalToNextLevelText =
        &addLabel(scene, "XpTotalText", "0", layout::kXpTotal, 30, &top, TextAlign::Right);

    // Tap-action lights.
    for (int i = 0; i < hub.tuning.tapActionLimit; ++i) {
        // Lights are 90 wide and 110 apart, so the first starts at 330, the second at 440, with a
        // gap of 20 between them.
        GameObject& light = addPanel(scene, "TapAction" + std::to_string(i + 1),
                                     {330.0f + 110.0f * static_cast<float>(i), layout::kTapLightsTop, 90, 36},
                                     {0.3f, 0.95f, 0.5f, 1});
        auto& t = light.addComponent<TapActions>();
        // Light numbers start at 1 while the loop starts at 0; the object names follow the same
        // numbering.
        t.tapActionsEnable = i + 1;
        t.tapScript = hub.tapHereZone;
    }

    // Over the board but under every panel built from here on, which are opaque: payouts, combos,
    // captions and the level-up banner never cover a panel's title or rows.
    buildFeedback(scene, hub);

    // Out of coins: the tap zone shows and hides it.
    GameObject& moreDrops =
        addPanel(scene, "MoreDropsPanel", layout::kMoreDropsPanel, {0.05f, 0.06f, 0.12f, 0.92f});
    addLabel(scene, "MoreDropsTitle", "Out of coins!", {140, 740, 800, 80}, 64, &moreDrops, TextAlign::Center,
             gold);
    addLabel(scene, "MoreDropsText", "Coins come back over time.", {140, 840, 800, 60}, 40, &moreDrops);
    addLabel(scene, "MoreDropsText2", "Tap the board again to close.", {140, 900, 800, 60}, 36, &moreDrops);
    moreDrops.setActive(false);
    hud.moreDrops = &moreDrops;
    // The panel must exist before the script can be given it, and a hub without a tap zone, or a
    // zone without the script, leaves the panel hidden and unlinked.
    if (auto* tap = hub.tapHereZone ? hub.tapHereZone->getComponent<TapHereScript>() : nullptr)
        tap->MoreDrops = &moreDrops;

    // First-play information.
    GameObject& controller = hub.gameObject();
    // The component goes on the hub's own object, which is also where the regeneration manager is
    // looked up further down.
    auto& info = controller.addComponent<ToggleInfo>();
    GameObject& infoPanel = addPanel(scene, "InfoPanel", layout::kInfoPanel, {0.04f, 0.05f, 0.11f, 0.94f});
    addLabel(scene, "InfoTitle", "How to play", {80, 400, 920, 100}, 76, &infoPanel, TextAlign::Center, gold);
    const char* lines[] = {
        "Tap the glowing zone to drop a coin.", "The pusher shoves coins over the edge:",
        "what falls in front is yours.",        "Special coins raise walls, rain coins,",
        "drop prizes and blast the board.",     "Collect four prizes of a set to sell it",
        "for currency, then buy upgrades.",     "Coins come back while you are away.",
        "Keys: Space drops a coin, Esc closes", "a panel or pauses, M mutes, F11 full screen."};
    // Ten lines at 66 apart: the first starts at 530 and the last at 530 + 9 * 66 = 1124, ending
    // at 1184. The burst begins at 1200, so an eleventh line would run into it.
    float y = 530;
    for (const char* line : lines) {
        addLabel(scene, "InfoLine", line, {100, y, 880, 60}, 40, &infoPanel);
        y += 66;
    }
    GameObject& burst = addPanel(scene, "InfoBurst", {440, 1200, 200, 20}, gold, &infoPanel);
    addButton(scene, "CloseInfoButton", "Let's play!", {290, 1290, 500, 130}, [&info] { info.Close(); },
              &infoPanel, {0.15f, 0.65f, 0.30f, 1});
    info.info = &infoPanel;
    info.burst = &burst;
    hud.infoPanel = &infoPanel;

    // The screens of the inventory, the shop, the collections and the settings, with their controls.
    buildInventoryScreens(scene, inventory, hub, nullptr, pieceLook);
    // These names must match the ones buildInventoryScreens gives its open controls. Their order
    // fixes slots 0 to 3 of the controls array.
    const char* opens[] = {"OpenInventoryButton", "OpenShopButton", "OpenCollectionsButton",
                           "OpenSettingsButton"};
    for (int i = 0; i < 4; ++i) hud.controls[static_cast<std::size_t>(i)] = scene.findByName(opens[i]);

    GameObject& pausedPanel =
        addPanel(scene, "PausedPanel", layout::kPausedPanel, {0.04f, 0.05f, 0.11f, 0.9f});
    addLabel(scene, "PausedText", "Paused", {240, 820, 600, 120}, 90, &pausedPanel, TextAlign::Center, gold);
    pausedPanel.setActive(false);
    Button& pause = addButton(scene, "PauseButton", "Pause", layout::kPauseControl, {}, nullptr,
                              palette::kNeutralControl);
    // The handler is set after creation because it changes the button's own caption. A time scale
    // of 0 is taken as the paused state, so there is no separate flag to keep in step. Example: at
    // scale 1, paused is false, the hub pauses, the panel appears and the caption becomes
    // "Resume".
    pause.onClick = [&hub, &pausedPanel, &pause] {
        bool paused = hub.time().timeScale == 0;
        if (paused)
            hub.UnPause();
        else
            hub.Pause();
        pausedPanel.setActive(!paused);
        // The control says what a press will do.
        pause.text = paused ? "Pause" : "Resume";
    };
    pause.fontSize = 36;
    hud.controls[4] = &pause.gameObject();

    // hud.controls[5], the achievements control, comes with the online screens.

    GameObject& freeCoins =
        addPanel(scene, "FreeCoinsPanel", layout::kFreeCoinsPanel, {0.05f, 0.06f, 0.12f, 0.94f});
    addLabel(scene, "FreeCoinsTitle", "Need coins?", {140, 680, 800, 90}, 64, &freeCoins, TextAlign::Center,
             gold);
    auto& rule = freeCoins.addComponent<RegenRuleText>();
    // May be null when the hub's object carries no such component; the two texts then stay empty.
    rule.regen = controller.getComponent<RegenManagerScript>();
    rule.playing = &addLabel(scene, "FreeCoinsText", "", {140, 790, 800, 60}, 36, &freeCoins);
    rule.away = &addLabel(scene, "FreeCoinsText2", "", {140, 850, 800, 60}, 36, &freeCoins);
    freeCoins.setActive(false);
    if (auto* tap = hub.tapHereZone ? hub.tapHereZone->getComponent<TapHereScript>() : nullptr) {
        // Set before the controls that toggle it are made. The opening and the closing control
        // call the same toggle.
        tap->MoreDropsTapJoy = &freeCoins;
        addButton(
            scene, "CloseFreeCoinsButton", "Close", {340, 1010, 400, 110},
            [tap] { tap->ToggleMoreDropsTapJoy(); }, &freeCoins);
        Button& open = addButton(
            scene, "FreeCoinsButton", "Coins?", layout::kFreeCoinsControl,
            [tap] { tap->ToggleMoreDropsTapJoy(); }, nullptr, palette::kNeutralControl);
        open.fontSize = 36;
        hud.controls[6] = &open.gameObject();
    }
    // Slot i goes to button i + 1, so controls[0] becomes Button1 and controls[6] Button7. Slots
    // not filled above are copied as null: number 5, and number 6 when there is no tap script.
    GameObject** buttons[] = {&info.Button1, &info.Button2, &info.Button3, &info.Button4,
                              &info.Button5, &info.Button6, &info.Button7};
    for (std::size_t i = 0; i < 7; ++i) *buttons[i] = hud.controls[i];

    return hud;
}

}  // namespace cp
