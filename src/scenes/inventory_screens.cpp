/*
 * Builds the inventory, shop, collections and settings panels with their controls, mostly from two
 * tables of names, texts and member pointers into Inventory. Control flows from a button's handler
 * to an Inventory method. Values come back in two ways: through label pointers stored in
 * Inventory, or through small components here that ask for the current value on each update.
 * Refused presses are explained by a shared toast, which is created first so handlers can hold it
 * and gets its label last so that it lies above the panels. The handlers refer to the scene and
 * the inventory by reference, so both must outlive the widgets.
 */
#include "scenes/inventory_screens.hpp"

#include <array>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "inventory/inventory.hpp"
#include "inventory/palette.hpp"
#include "inventory/reward_pages.hpp"
#include "inventory/screen_layout.hpp"
#include "platform/format.hpp"
#include "platform/gui.hpp"
#include "platform/renderable.hpp"
#include "settings/panels.hpp"
#include "settings/settings_widgets.hpp"

namespace cp {
namespace {

// --- look ----------------------------------------------------------------------------------------

// Opaque: the board's bright edges would run through the rows of a see-through panel.
constexpr Color kPanelColor{0.04f, 0.05f, 0.09f, 1};
constexpr Color kTitleColor = palette::kGold;
constexpr Color kTextColor{0.94f, 0.95f, 0.97f, 1};
constexpr Color kCaptionColor{0.66f, 0.7f, 0.78f, 1};
constexpr Color kGreyedColor{0.5f, 0.5f, 0.55f, 1};
constexpr Color kValueColor{1.0f, 0.86f, 0.4f, 1};
constexpr Color kActionColor{0.93f, 0.58f, 0.1f, 1};
constexpr Color kNeutralColor{0.3f, 0.34f, 0.44f, 1};
constexpr Color kQuitColor{0.72f, 0.2f, 0.2f, 1};
// Shared by both kinds of refused control: the shop's, which change state while shown, and the
// sell control of an incomplete set, which is dimmed once.
constexpr Color kDimmedColor{0.32f, 0.31f, 0.33f, 1};

// The default rectangle for Builder::panel; the settings panel passes its own.
constexpr Rect kPanelRect = layout::kPanel;
// Content runs from 70 to 70 + 940 = 1010. Rows that end on the right keep to that edge by hand,
// for example the balance at 480 + 530 and the price at 780 + 230, so moving one of these
// constants means revisiting the literals.
constexpr float kLeft = 70;
constexpr float kInnerWidth = 940;
// The balance row is 60 high and ends at 530, which leaves 15 before the content starts at 545.
constexpr float kBalanceTop = 470;
constexpr float kContentTop = 545;
constexpr Rect kCloseRect{340, 1650, 400, 100};

// Shows a text computed each frame, for values that appear on more than one screen.
class LiveText : public Component {
  public:
    // An empty function leaves the label's text alone.
    std::function<std::string()> text;
    void update() override {
        if (auto* label = getComponent<Label>(); label && text) label->setText(text());
    }
};

// Dims a control while its action would be refused; it stays pressable so a press can say why.
class DimWhileRefused : public Component {
  public:
    // Returns true while a press would be refused. While it is empty, update leaves the button
    // untouched.
    std::function<bool()> refused;
    void start() override {
        // The normal color is remembered once, so it must be set on the button before start runs.
        // A color assigned later is overwritten by the next update.
        if (auto* button = getComponent<Button>()) color_ = button->color;
    }
    void update() override {
        auto* button = getComponent<Button>();
        if (!button || !refused) return;
        button->dimmed = refused();
        // Greyed as well, so the state shows whatever the renderer makes of the flag.
        button->color = button->dimmed ? kDimmedColor : color_;
    }

  private:
    Color color_;
};

// Shows its object's widgets while something is true.
class ShowWhile : public Component {
  public:
    // While it is empty the widgets keep the state they were given.
    std::function<bool()> condition;
    void update() override {
        if (!condition) return;
        const bool show = condition();
        // All widgets on the object switch together, here the dot and its mark. The object itself
        // stays active, so this check does not depend on its own result.
        for (Widget* w : gameObject().getComponents<Widget>()) w->enabled = show;
    }
};

// --- widget helpers ------------------------------------------------------------------------------

struct Builder {
    Scene& scene;
    // May be empty; the collection pages then draw a grey box instead of the piece.
    PieceLooks looks;
    // Copied into the button handlers, which is why the toast has to exist before any control is
    // built.
    Toast* toast = nullptr;

    GameObject& object(std::string name, GameObject* parent) {
        return scene.createObject(std::move(name), parent);
    }

    Label& label(GameObject* parent, std::string name, Rect rect, std::string text, float fontSize,
                 TextAlign align = TextAlign::Center, Color color = kTextColor) {
        Label& l = object(std::move(name), parent).addComponent<Label>();
        l.rect = rect;
        l.text = std::move(text);
        l.fontSize = fontSize;
        l.align = align;
        l.color = color;
        return l;
    }

    Button& button(GameObject* parent, std::string name, Rect rect, std::string text,
                   std::function<void()> onClick, Color color = kActionColor, float fontSize = 48) {
        Button& b = object(std::move(name), parent).addComponent<Button>();
        b.rect = rect;
        b.text = std::move(text);
        b.fontSize = fontSize;
        b.color = color;
        b.onClick = std::move(onClick);
        return b;
    }

    // Creates a hidden top-level panel with a background and a title that takes the strip from 20
    // to 100 below its top edge. Content has to start below that.
    GameObject& panel(std::string name, std::string title, Rect rect = kPanelRect) {
        GameObject& p = object(std::move(name), nullptr);
        Image& background = p.addComponent<Image>();
        background.rect = rect;
        background.color = kPanelColor;
        // The name is read back from the object because the parameter was moved from above.
        label(&p, p.name() + "Title", {rect.x, rect.y + 20, rect.w, 80}, std::move(title), 60,
              TextAlign::Center, kTitleColor);
        p.setActive(false);
        return p;
    }
};

// --- what the screens show -----------------------------------------------------------------------

struct SetScreen {
    // Becomes part of the names of widgets, as in "SellGemStonesButton", so it must be unique in
    // the table and stay the same for any lookup by name.
    const char* id;  // object names
    const char* title;
    void (Inventory::*sell)();
    // Display text only: the sale is carried out by the method above, so a changed reward has to
    // be edited in both places.
    const char* reward;
    CollectionSet set;
};

// In the order of the inventory screen; the first four make collection page one.
const std::array<SetScreen, 8> kSetScreens{{
    {"GemStones", "Gems", &Inventory::SellGemStones, "+20 Bitcoins, coin shower", CollectionSet::Gems},
    {"TypeA", "Type A", &Inventory::SellTypeA, "+15 Bitcoins, special shower", CollectionSet::TypeA},
    {"BitcoinMiner", "Bitcoin miner", &Inventory::SellBitcoinMiner, "+15 Bitcoins, all values +0.25",
     CollectionSet::BitcoinMiner},
    {"BlackStaker", "Blackcoin staker", &Inventory::SellBlackStaker, "Blackcoin value +0.75",
     CollectionSet::BlackcoinStaker},
    {"DogeMiner", "Dogecoin miner", &Inventory::SellDogeMiner, "Dogecoin value +0.75",
     CollectionSet::DogeMiner},
    {"LitecoinMiner", "Litecoin miner", &Inventory::SellLitecoinMiner, "Litecoin value +0.75",
     CollectionSet::LitecoinMiner},
    {"DashMiner", "Dash miner", &Inventory::SellDashMiner, "Dash value +0.75", CollectionSet::DashMiner},
    {"EthereumMiner", "Ethereum miner", &Inventory::SellEthereumMiner, "Ethereum value +0.75",
     CollectionSet::EthereumMiner},
}};

// Describes one upgrade through member pointers, so a single template can build each row. The
// labels named here are filled in by shopRow, while the price and the cap flag are read back
// whenever the refusal is worked out.
struct ShopRow {
    const char* id;
    const char* title;
    Label* Inventory::*current;  // null for the bomb
    Label* Inventory::*price;
    void (Inventory::*buy)();
    int Inventory::*priceValue;
    /// The flag that refuses the purchase once the upgrade is at its cap; null when uncapped.
    bool Inventory::*maxedOut;
};

// buildShopPanel addresses these rows by index and picks the indicator type for each, so a change
// of order here needs the same change there.
const std::array<ShopRow, 6> kShopRows{{
    {"MoreDrops", "More drops", &Inventory::uiCurrentMaxDrops, &Inventory::uiBuyMoreDropsPrice,
     &Inventory::BuyMoreDrops, &Inventory::BuyMoreDropsPrice, nullptr},
    {"QuickerDrops", "Quicker drops", &Inventory::uiCurrentTimeToRegenerate,
     &Inventory::uiBuyQuickerDropsPrice, &Inventory::BuyQuickerDrops, &Inventory::BuyQuickerDropsPrice,
     &Inventory::MaxedOutRegenerationTime},
    {"MoreWalltime", "Longer walls", &Inventory::uiCurrentWallTime, &Inventory::uiBuyMoreWalltimePrice,
     &Inventory::BuyMoreWalltime, &Inventory::BuyMoreWalltimePrice, &Inventory::MaxedOutWallTime},
    {"MoreXpPerCoin", "More XP per coin", &Inventory::uiCurrentXPperCoin, &Inventory::uiBuyMoreXpPerCoinPrice,
     &Inventory::BuyMoreXpPerCoin, &Inventory::BuyMoreXpPerCoinPrice, &Inventory::MaxedOutXP},
    {"MoreCoinsInCoinshower", "Bigger showers", &Inventory::uiCurrentCoinsInShower,
     &Inventory::uiBuyMoreCoinsInCoinshowerPrice, &Inventory::BuyMoreCoinsInCoinshower,
     &Inventory::BuyMoreCoinsInCoinshowerPrice, &Inventory::MaxedOutShower},
    {"Bomb", "Bomb", nullptr, &Inventory::uiBuyBombPrice, &Inventory::BuyBomb, &Inventory::BuyBombPrice,
     nullptr},
}};

// --- screens -------------------------------------------------------------------------------------

void balanceRow(Builder& b, GameObject& panel, const std::string& prefix) {
    // Adds just the caption. The number is left to the caller, because the inventory panel and the
    // shop feed theirs in different ways.
    b.label(&panel, prefix + "BalanceCaption", {kLeft, kBalanceTop, 400, 60}, "Bitcoins", 46, TextAlign::Left,
            kCaptionColor);
}

// Besides building the panel, this stores the address of each counter in the inventory, which can
// then write new values straight into the labels. Every such label starts at "0".
GameObject& buildInventoryPanel(Builder& b, Inventory& inv) {
    GameObject& panel = b.panel("InventoryPanel", "Inventory");
    balanceRow(b, panel, "Inventory");
    inv.uiBitcoins = &b.label(&panel, "InventoryBalance", {480, kBalanceTop, 530, 60}, "0", 50,
                              TextAlign::Right, kValueColor);

    // Eight rows of four counters.
    constexpr float kRowHeight = 92, kCellLeft = 390, kCellWidth = 155;
    // Row s starts at 545 + 92 * s, so the eighth starts at 1189. Its cells start at 390, 545, 700
    // and 855.
    for (std::size_t s = 0; s < kSetScreens.size(); ++s) {
        const SetScreen& set = kSetScreens[s];
        const float y = kContentTop + kRowHeight * static_cast<float>(s);
        const std::string id = std::string("Inventory") + set.id;
        b.label(&panel, id + "Title", {kLeft, y, 320, 84}, set.title, 38, TextAlign::Left);
        // The entries are prize indices, not prizes: the same number picks the description in
        // kPrizes, the label slot and the count in the inventory.
        const auto prizes = prizesOf(set.set);
        for (std::size_t i = 0; i < prizes.size(); ++i) {
            const PrizeInfo& prize = kPrizes[prizes[i]];
            const float x = kCellLeft + kCellWidth * static_cast<float>(i);
            const std::string cell = id + std::string(prize.label);
            b.label(&panel, cell + "Caption", {x, y, kCellWidth - 5, 38}, std::string(prize.label), 30,
                    TextAlign::Center, kCaptionColor);
            inv.prizeLabels[prizes[i]] =
                &b.label(&panel, cell + "Count", {x, y + 38, kCellWidth - 5, 46}, "0", 42);
        }
    }

    // Statistics on the left, coin values on the right.
    constexpr float kTablesTop = kContentTop + 8 * kRowHeight + 10, kLine = 44, kRightLeft = 570;
    // The tables start at 545 + 8 * 92 + 10 = 1291. The longer one has five lines from 1347 on and
    // ends at 1567, above the close control at 1650.
    b.label(&panel, "InventoryStatisticsTitle", {kLeft, kTablesTop, 460, 52}, "Statistics", 42,
            TextAlign::Left, kTitleColor);
    const std::array<std::pair<const char*, Label * Inventory::*>, 4> statistics{{
        {"XP collected", &Inventory::uiXPcollected},
        {"Bitcoins spent", &Inventory::uiBitcoinsSpent},
        {"Sets sold", &Inventory::uiCollectionsSold},
        {"Coins collected", &Inventory::uiCoinsCollected},
    }};
    // Runs parallel to the table above: entry i here names the widgets of entry i there, so both
    // lists have to be extended together.
    const std::array<const char*, 4> statisticIds{"XPcollected", "BitcoinsSpent", "CollectionsSold",
                                                  "CoinsCollected"};
    for (std::size_t i = 0; i < statistics.size(); ++i) {
        const float y = kTablesTop + 56 + kLine * static_cast<float>(i);
        const std::string id = std::string("Inventory") + statisticIds[i];
        b.label(&panel, id + "Caption", {kLeft, y, 290, kLine}, statistics[i].first, 34, TextAlign::Left,
                kCaptionColor);
        // The member pointer is looked up in the table first and then applied to the inventory, so
        // this assigns the new label to the field the entry names.
        inv.*statistics[i].second =
            &b.label(&panel, id, {kLeft + 290, y, 180, kLine}, "0", 36, TextAlign::Right);
    }

    b.label(&panel, "InventoryValuesTitle", {kRightLeft, kTablesTop, 440, 52}, "Coin values", 42,
            TextAlign::Left, kTitleColor);
    // The caption is also used in the object name, giving "InventoryDashValue" for example, so no
    // separate list of names is needed.
    const std::array<std::pair<const char*, Label * Inventory::*>, 5> values{{
        {"Blackcoin", &Inventory::uiBlackcoinValue},
        {"Litecoin", &Inventory::uiLitecoinValue},
        {"Ethereum", &Inventory::uiEthereumValue},
        {"Dash", &Inventory::uiDashValue},
        {"Dogecoin", &Inventory::uiDogeValue},
    }};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float y = kTablesTop + 56 + kLine * static_cast<float>(i);
        const std::string id = std::string("Inventory") + values[i].first + "Value";
        b.label(&panel, id + "Caption", {kRightLeft, y, 200, kLine}, values[i].first, 34, TextAlign::Left,
                kCaptionColor);
        inv.*values[i].second =
            &b.label(&panel, id, {kRightLeft + 200, y, 240, kLine}, "0", 36, TextAlign::Right, kValueColor);
    }
    return panel;
}

// One shop row: what the upgrade does now, its price and buy control (the not-maxed object) and, for
// a capped upgrade, the maxed-out sign with its indicator.
template <class Indicator>
void shopRow(Builder& b, GameObject& panel, Inventory& inv, const ShopRow& row, float y) {
    // Instantiated with void for a row without a cap; any other Indicator must be a component with
    // notMaxed and maxed fields.
    const std::string id = std::string("Shop") + row.id;
    GameObject& rowObject = b.object(id + "Row", &panel);
    b.label(&rowObject, id + "Title", {kLeft, y, 540, 56}, row.title, 44, TextAlign::Left);
    if (row.current) {
        b.label(&rowObject, id + "NowCaption", {kLeft, y + 70, 110, 50}, "Now", 38, TextAlign::Left,
                kCaptionColor);
        inv.*row.current =
            &b.label(&rowObject, id + "Now", {kLeft + 110, y + 70, 430, 50}, "", 40, TextAlign::Left);
    } else {
        b.label(&rowObject, id + "Description", {kLeft, y + 70, 540, 50}, "Drops a bomb on the board", 36,
                TextAlign::Left, kCaptionColor);
    }

    // Price and buy control sit on an object of their own so that they can be swapped for the
    // maxed-out sign as one, while title and current value stay on the row.
    GameObject& offer = b.object(id + "Offer", &rowObject);
    b.label(&offer, id + "PriceCaption", {630, y, 150, 56}, "Price", 38, TextAlign::Left, kCaptionColor);
    inv.*row.price =
        &b.label(&offer, id + "Price", {780, y, 230, 56}, "0", 44, TextAlign::Right, kValueColor);
    // Gives the reason a purchase would fail, or an empty string. The cap is tested first, so a
    // maxed-out upgrade never asks for more currency. With a price of 10 and a balance of 7.5 it
    // names the missing 2.5. The row is copied, since the handlers run long after this function
    // has returned.
    auto refusal = [&inv, row]() -> std::string {
        if (row.maxedOut && inv.*row.maxedOut) return "maxed out";
        const auto price = static_cast<float>(inv.*row.priceValue);
        // Written as a negated comparison so that a balance that is not a number also counts as
        // too little.
        if (!(inv.bitcoins >= price)) return "need " + formatFloat(price - inv.bitcoins) + " more";
        return {};
    };
    Button& buy = b.button(&offer, std::string("Buy") + row.id + "Button", {640, y + 62, 370, 100}, "Buy",
                           [&inv, toast = b.toast, row, refusal] {
                               // The reason must be taken before the purchase, which may change
                               // balance and price. With a price of 10 and a balance of 10, asking
                               // afterwards could report missing currency for a purchase that had
                               // just gone through.
                               const std::string why = refusal();
                               (inv.*row.buy)();
                               if (!why.empty() && toast) toast->show(why);
                           });
    // Uses the same test as the press, so the dimming and the message cannot disagree.
    buy.gameObject().addComponent<DimWhileRefused>().refused = [refusal] { return !refusal().empty(); };

    // Discarded at compile time for void, for which no component could be added.
    if constexpr (!std::is_same_v<Indicator, void>) {
        GameObject& maxedSign = b.object(id + "Maxed", &rowObject);
        Label& sign = maxedSign.addComponent<Label>();
        sign.rect = {630, y + 30, 380, 110};
        sign.text = "MAXED OUT";
        sign.fontSize = 48;
        sign.color = kValueColor;
        // The row starts out as not maxed: the offer is active and the sign hidden. The indicator
        // is given both objects.
        maxedSign.setActive(false);
        Indicator& indicator = rowObject.addComponent<Indicator>();
        indicator.notMaxed = &offer;
        indicator.maxed = &maxedSign;
    }
}

GameObject& buildShopPanel(Builder& b, Inventory& inv) {
    GameObject& panel = b.panel("ShopPanel", "Shop");
    balanceRow(b, panel, "Shop");
    Label& balance =
        b.label(&panel, "ShopBalance", {480, kBalanceTop, 530, 60}, "0", 50, TextAlign::Right, kValueColor);
    // The inventory holds a single pointer for a balance label and the inventory panel has taken
    // it, so the shop reads the balance itself.
    balance.gameObject().addComponent<LiveText>().text = [&inv] { return formatFloat(inv.bitcoins); };

    constexpr float kRowHeight = 180;
    // Rows are 180 apart. The sixth starts at 545 + 5 * 180 = 1445 and its buy control ends at
    // 1607, just above the close control at 1650.
    auto y = [&](std::size_t i) { return kContentTop + kRowHeight * static_cast<float>(i); };
    // The type argument has to fit the row's cap flag: void belongs to the rows whose flag is
    // null, the first and the last.
    shopRow<void>(b, panel, inv, kShopRows[0], y(0));
    shopRow<MaxQuickerDrops>(b, panel, inv, kShopRows[1], y(1));
    shopRow<MaxWallTime>(b, panel, inv, kShopRows[2], y(2));
    shopRow<MaxXPperCoin>(b, panel, inv, kShopRows[3], y(3));
    shopRow<MaxCoinsInShower>(b, panel, inv, kShopRows[4], y(4));
    shopRow<void>(b, panel, inv, kShopRows[5], y(5));
    return panel;
}

// The two faces of one set's sell area. They occupy the same place, so just one of them should be
// active at a time.
struct SetBlock {
    GameObject* sellable;
    GameObject* notSellable;
};

// Builds one set on a collection page: title, four pieces with live counts, and both versions of
// the sell area. Returns those two so the caller can register them with the page.
SetBlock setBlock(Builder& b, GameObject& page, Inventory& inv, const SetScreen& set, float y) {
    const std::string id = std::string("Collections") + set.id;
    b.label(&page, id + "Title", {kLeft, y, kInnerWidth, 52}, set.title, 42, TextAlign::Left, kTitleColor);
    const auto prizes = prizesOf(set.set);
    for (std::size_t i = 0; i < prizes.size(); ++i) {
        const PrizeInfo& prize = kPrizes[prizes[i]];
        // Columns are 235 apart. The fourth starts at 775, and its count ends at 775 + 106 + 129 =
        // 1010, the right edge of the content.
        const float x = kLeft + 235 * static_cast<float>(i);
        const std::string cell = id + std::string(prize.label);
        // The piece as it looks on the board, with its count beside it.
        MeshIcon& icon = b.object(cell + "Picture", &page).addComponent<MeshIcon>();
        icon.rect = {x + 6, y + 58, 100, 100};
        if (b.looks) {
            // The look is fetched once by the prize's tag while building, so a later change to the
            // piece's look does not reach this picture.
            const PieceLook look = b.looks(std::string(prize.tag));
            icon.mesh = look.mesh;
            icon.color = look.color;
            icon.detail = look.detail;
            icon.mark = look.mark;
            icon.metallic = look.metallic;
        } else {
            icon.mesh = MeshKind::Box;
            icon.color = kGreyedColor;
        }
        b.label(&page, cell + "Caption", {x + 106, y + 58, 129, 40}, std::string(prize.label), 28,
                TextAlign::Center, kCaptionColor);
        Label& count = b.label(&page, cell + "Count", {x + 106, y + 100, 129, 56}, "0", 48);
        // The index is captured by value because the loop variable is gone when the text is
        // computed. The inventory's own label slots already belong to the inventory panel.
        count.gameObject().addComponent<LiveText>().text = [&inv, index = prizes[i]] {
            return formatInt(inv.prizeCounts[index]);
        };
    }

    // The pictures end 158 below the block's top and the sell control runs from 172 to 272, which
    // leaves 20 before the next block at 292.
    constexpr float kSellTop = 172;
    auto sellNow = [&inv, sell = set.sell] {
        // The sell method returns nothing, so a sale is recognised by a change in the count of
        // sold sets. The reward text is enabled only in that case, not after a refused sale.
        const int soldBefore = inv.CollectionsSold;
        (inv.*sell)();
        if (inv.CollectionsSold != soldBefore) inv.EnableRewardText();
    };
    GameObject& sellable = b.object(id + "Sellable", &page);
    b.button(&sellable, std::string("Sell") + set.id + "Button", {kLeft, y + kSellTop, 320, 100}, "Sell",
             sellNow);
    b.label(&sellable, id + "Reward", {kLeft + 340, y + kSellTop, 600, 100}, set.reward, 34, TextAlign::Left);

    // Not sellable: the same control, dimmed; a press says what is missing.
    GameObject& notSellable = b.object(id + "NotSellable", &page);
    // Carries its own handler because the counts may have changed since the page chose which
    // version to show. With counts 1, 0, 2, 0 the message lists the labels of the second and
    // fourth prize, separated by a comma.
    Button& refused =
        b.button(&notSellable, std::string("Sell") + set.id + "RefusedButton",
                 {kLeft, y + kSellTop, 320, 100}, "Sell", [&inv, toast = b.toast, set, sellNow] {
                     std::string missing;
                     for (std::size_t i : prizesOf(set.set))
                         if (inv.prizeCounts[i] < 1)
                             missing += (missing.empty() ? "" : ", ") + std::string(kPrizes[i].label);
                     // Completed since the page last looked: the sale goes ahead.
                     if (missing.empty()) return sellNow();
                     (inv.*set.sell)();
                     if (toast) toast->show("set incomplete: need " + missing);
                 });
    // Fixed here instead of being checked on each update: this object as a whole stands for the
    // unsellable state.
    refused.dimmed = true;
    refused.color = kDimmedColor;
    // Placed on the object itself, exactly where the reward text of the sellable version goes, so
    // it disappears together with the dimmed control.
    Label& hint = notSellable.addComponent<Label>();
    hint.rect = {kLeft + 340, y + kSellTop, 600, 100};
    hint.text = "Collect all four to sell";
    hint.fontSize = 34;
    hint.align = TextAlign::Left;
    hint.color = kGreyedColor;
    sellable.setActive(false);
    return {&sellable, &notSellable};
}

}  // namespace

// Creates everything in the order in which it should lie on the screen and returns pointers to the
// objects. When hud is null, a separate object is made to carry the open controls.
InventoryScreens buildInventoryScreens(Scene& scene, Inventory& inventory, GameManagerScript& /*gameManager*/,
                                       GameObject* hud, PieceLooks looks) {
    // The toast is made first so the controls can reach it; its label is made last, above the panels.
    GameObject& toastObject = scene.createObject("Toast");
    Toast& toast = toastObject.addComponent<Toast>();
    // Only the toast's address is handed on here. Until its label is attached at the end of this
    // function, Toast::show does nothing.
    Builder b{scene, std::move(looks), &toast};
    InventoryScreens screens;
    screens.toast = &toast;

    screens.inventoryPanel = &buildInventoryPanel(b, inventory);
    screens.shopPanel = &buildShopPanel(b, inventory);

    // Collections: one panel, two pages.
    GameObject& collections = b.panel("CollectionsPanel", "Collections");
    GameObject& pageOne = b.object("CollectionsPageOne", &collections);
    GameObject& pageTwo = b.object("CollectionsPageTwo", &collections);
    constexpr float kBlockTop = 470, kBlockHeight = 292;
    // The position starts again on page two: set 3 lands at 470 + 3 * 292 = 1346, and set 4 is
    // back at 470.
    auto blockY = [&](std::size_t i) { return kBlockTop + kBlockHeight * static_cast<float>(i % 4); };
    std::array<SetBlock, 8> blocks{};
    for (std::size_t i = 0; i < kSetScreens.size(); ++i)
        blocks[i] = setBlock(b, i < 4 ? pageOne : pageTwo, inventory, kSetScreens[i], blockY(i));
    // Each page gets its own checker, which is given the sets of that page with their pair of
    // objects.
    auto& first = pageOne.addComponent<CheckRewardsPage>();
    auto& second = pageTwo.addComponent<CheckRewardsPage>();
    for (std::size_t i = 0; i < kSetScreens.size(); ++i)
        (i < 4 ? first : second)
            .sets.push_back({kSetScreens[i].set, blocks[i].sellable, blocks[i].notSellable});
    // One page starts active and the other hidden. The page controls toggle both at once, so this
    // starting state is what keeps exactly one in view.
    pageTwo.setActive(false);
    screens.collectionsPanel = &collections;
    screens.collectionsPageOne = &pageOne;
    screens.collectionsPageTwo = &pageTwo;

    // Settings.
    constexpr Rect kSettingsRect = layout::kSettingsPanel;
    GameObject& settings = b.panel("SettingsPanel", "Settings", kSettingsRect);
    b.label(&settings, "SettingsVolumeCaption", {200, 620, 680, 56}, "Volume", 44, TextAlign::Left,
            kCaptionColor);
    Slider& slider = b.object("VolumeSlider", &settings).addComponent<Slider>();
    slider.rect = {200, 690, 680, 70};
    slider.color = kActionColor;
    // The slider starts from the inventory's current volume, and the handler is attached after
    // that.
    slider.value = inventory.volume;
    slider.onValueChanged = [&inventory](float v) { inventory.SetVolume(v); };
    inventory.slider = &slider;
    // Has no text of its own. The two captions below are children with the same rectangle, and the
    // toggle component is given both.
    Button& vibration = b.button(
        &settings, "VibrationToggleButton", {240, 820, 600, 120}, "",
        [&inventory] { inventory.ToggleVibrate(); }, kNeutralColor);
    GameObject& vibrationOn =
        b.label(&vibration.gameObject(), "VibrationOnText", vibration.rect, "Vibration: on", 46).gameObject();
    GameObject& vibrationOff = b.label(&vibration.gameObject(), "VibrationOffText", vibration.rect,
                                       "Vibration: off", 46, TextAlign::Center, kCaptionColor)
                                   .gameObject();
    auto& vibrationWidget = vibration.gameObject().addComponent<ToggleVibrate>();
    vibrationWidget.vibrateEnable = &vibrationOn;
    vibrationWidget.vibrateDisable = &vibrationOff;
    b.button(
        &settings, "QuitGameButton", {240, 990, 600, 120}, "Quit game",
        [&inventory] { inventory.QuiteGame(); }, kQuitColor);
    // Created without a handler, because the handler needs the link component, and that can be
    // added only once the button's object exists.
    GameObject& website =
        b.button(&settings, "WebsiteButton", {240, 1125, 600, 100}, "Our website", {}, kNeutralColor, 44)
            .gameObject();
    auto& link = website.addComponent<OpenWebsite>();
    website.getComponent<Button>()->onClick = [&link] { link.Website(); };
    screens.settingsPanel = &settings;

    // Open controls on the HUD; a panel opens alone, over the board.
    if (!hud) hud = &b.object("InventoryHud", nullptr);
    screens.hud = hud;
    // One component serves all the open, close and page controls; what to toggle is passed with
    // each call.
    auto& toggle = hud->addComponent<TogglePanel>();
    // The handlers keep ids instead of pointers and look the objects up at each press, so one that
    // is gone can be noticed rather than followed.
    const std::vector<ObjectId> panels{screens.inventoryPanel->id(), screens.shopPanel->id(),
                                       collections.id(), settings.id()};
    auto openControl = [&](const char* name, const char* text, float x, GameObject& panel) {
        b.button(
            hud, name, {x, layout::kOpenControlsTop, layout::kOpenControlWidth, layout::kOpenControlHeight},
            text,
            [&scene, &toggle, panels, target = panel.id()] {
                // Closes the other panels but spares the target. If the target were closed here
                // too, the toggle below would open it again, and a second press on the same
                // control could not close it.
                for (ObjectId other : panels)
                    if (GameObject* o = scene.get(other); o && other != target) o->setActive(false);
                toggle.Toggle(scene.get(target));
            },
            kActionColor, 40);
    };
    // The controls start at 20, 285, 550 and 815, a step of 265. The badges repeat the position of
    // their control as a literal, so the two have to be moved together.
    openControl("OpenInventoryButton", "Inventory", 20, *screens.inventoryPanel);
    openControl("OpenShopButton", "Shop", 285, *screens.shopPanel);
    openControl("OpenCollectionsButton", "Collections", 550, collections);
    // A red "!" on an open control while what it opens has something to do: a set to sell, an upgrade
    // the currency covers.
    auto badge = [&](const char* control, const char* name, float controlX, std::function<bool()> condition) {
        // The control must have been made already, which is why the calls below come after the
        // matching openControl calls. Without it no badge is made.
        GameObject* on = scene.findByName(control);
        if (!on) return;
        GameObject& badge = b.object(name, on);
        // Sits near the control's right end and sticks out 14 above it: the shop's control starts
        // at 285, so its badge starts at 477.
        const Rect at{controlX + 192, layout::kOpenControlsTop - 14, 56, 56};
        Image& dot = badge.addComponent<Image>();
        dot.rect = at;
        dot.color = {0.85f, 0.15f, 0.15f, 1};
        Label& mark = badge.addComponent<Label>();
        mark.rect = at;
        mark.text = "!";
        mark.fontSize = 52;
        mark.color = kTextColor;
        badge.addComponent<ShowWhile>().condition = std::move(condition);
        // Hidden until the first update of ShowWhile has evaluated the condition, so a badge
        // cannot flash up beforehand.
        dot.enabled = mark.enabled = false;
    };
    // One sellable set is enough, on either page.
    badge("OpenCollectionsButton", "CollectionsBadge", 550, [&inventory] {
        for (const SetScreen& set : kSetScreens)
            if (inventory.canSell(set.set)) return true;
        return false;
    });
    badge("OpenShopButton", "ShopBadge", 285, [&inventory] { return inventory.upgradeAffordable(); });
    openControl("OpenSettingsButton", "Settings", 815, settings);

    // Close and page controls.
    auto togglesOf = [&scene, &toggle](std::vector<ObjectId> targets) {
        // The list is captured by value because the parameter ends with the call, while the
        // returned handler is kept by a button.
        return [&scene, &toggle, targets] {
            for (ObjectId t : targets) toggle.Toggle(scene.get(t));
        };
    };
    b.button(screens.inventoryPanel, "CloseInventoryButton", kCloseRect, "Close",
             togglesOf({screens.inventoryPanel->id()}), kNeutralColor);
    b.button(screens.shopPanel, "CloseShopButton", kCloseRect, "Close", togglesOf({screens.shopPanel->id()}),
             kNeutralColor);
    // Narrower than the shared close rectangle, to leave room for a page control on either side:
    // 70 to 370, 390 to 690 and 710 to 1010.
    b.button(&collections, "CloseCollectionsButton", {390, 1650, 300, 100}, "Close",
             togglesOf({collections.id()}), kNeutralColor);
    // A child of page one, so it goes away with that page. Toggling both pages swaps them, and the
    // control on page two uses the same pair to swap them back.
    b.button(&pageOne, "CollectionsNextPageButton", {710, 1650, 300, 100}, "Page 2 >",
             togglesOf({pageOne.id(), pageTwo.id()}), kNeutralColor, 44);
    b.button(&pageTwo, "CollectionsPreviousPageButton", {70, 1650, 300, 100}, "< Page 1",
             togglesOf({pageOne.id(), pageTwo.id()}), kNeutralColor, 44);
    b.button(&settings, "CloseSettingsButton", {240, 1250, 600, 110}, "Close", togglesOf({settings.id()}),
             kNeutralColor);

    // The reward text, above every panel.
    GameObject& reward = b.object("RewardText", nullptr);
    Label& rewardLabel = reward.addComponent<Label>();
    rewardLabel.rect = layout::kRewardText;
    rewardLabel.text = "Reward collected!";
    rewardLabel.fontSize = 60;
    rewardLabel.color = kTitleColor;
    reward.addComponent<ShowRewardText>();
    // Starts hidden; the inventory gets the object through testText.
    reward.setActive(false);
    inventory.testText = &reward;
    screens.rewardText = &reward;

    // A separate object from the one carrying the Toast component, which was made first and would
    // otherwise put the message under the panels.
    GameObject& toastText = b.object("ToastText", nullptr);
    Image& toastBack = toastText.addComponent<Image>();
    toastBack.rect = layout::kToast;
    toastBack.color = {0.1f, 0.04f, 0.04f, 0.92f};
    Label& toastLabel = toastText.addComponent<Label>();
    toastLabel.rect = layout::kToast;
    toastLabel.fontSize = 46;
    toastLabel.color = {1, 0.55f, 0.45f, 1};
    // From here on messages can appear. Label and background start disabled, which counts as not
    // shown.
    toast.label = &toastLabel;
    toast.back = &toastBack;
    toastLabel.enabled = toastBack.enabled = false;

    return screens;
}

// A new message replaces the current one and restarts the time, so messages do not queue up.
// Without a label the call is ignored.
void Toast::show(std::string text) {
    if (!label) return;
    label->setText(std::move(text));
    label->enabled = true;
    if (back) back->enabled = true;
    // Unscaled time keeps running while the game is paused at a time scale of 0, so a message
    // shown then still goes away. Shown at 10 with seconds at 2, it would last until 12.
    until_ = time().unscaledTime + seconds;
}

void Toast::update() {
    // The label's enabled flag doubles as the toast's state, so nothing happens here once the
    // message is hidden. The background is optional and follows the label.
    if (label && label->enabled && time().unscaledTime > until_) {
        label->enabled = false;
        if (back) back->enabled = false;
    }
}

bool Toast::shown() const {
    return label && label->enabled;
}

}  // namespace cp
