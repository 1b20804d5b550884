/*
 * Shows the state of the online services to the player: sign-in controls, an achievements list, an
 * unlock toast and a rewarded video drawn from widgets. The screen components poll the local
 * service clients and mirror what they report; with another kind of client the casts give null and
 * the components stay idle. Each sits on a holder object beside its panel, so it can work while
 * the panel is hidden. Their timers use unscaled time, because the video sets the time scale to 0.
 * The build step links to hub components and widgets it finds, so those must exist before it runs.
 */
#include "scenes/online_screens.hpp"

#include <algorithm>
#include <cmath>

#include "board/tap_here.hpp"
#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "inventory/palette.hpp"
#include "inventory/screen_layout.hpp"
#include "online/achievements.hpp"
#include "online/local_clients.hpp"
#include "online/rewarded_ads.hpp"
#include "online/sign_in.hpp"
#include "platform/engine.hpp"
#include "scenes/catalogue.hpp"
#include "scenes/hud.hpp"
#include "settings/button_controller.hpp"
#include "settings/panels.hpp"

namespace cp {

namespace {

constexpr Color kRowColor{0.10f, 0.12f, 0.20f, 1};
constexpr Color kRowUnlockedColor{0.10f, 0.30f, 0.18f, 1};
constexpr Color kVideoColor{0.85f, 0.35f, 0.15f, 1};

Achievements* controllerAchievements(const Scene& scene) {
    return contract::onHub<Achievements>(scene);
}

// Relies on the ids and the rules having the same order, so an index into one fits the other. An
// unknown id, or a missing component, gives the id itself. The result may then point into the id
// argument, so the caller must keep that string alive while using the view.
std::string_view titleOf(const Achievements* achievements, const std::string& id) {
    if (achievements) {
        const auto& ids = achievements->ids();
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) return achievementRules()[i].title;
    }
    return id;
}

// Accepts null and touches the object only when its state differs, so it can be called every
// frame.
void setShown(GameObject* o, bool shown) {
    if (o && o->activeSelf() != shown) o->setActive(shown);
}

}  // namespace

// --- achievements screen --------------------------------------------------------------------------

void AchievementsScreen::start() {
    // Only the local service has a screen of ours to draw.
    service_ = dynamic_cast<LocalGameServiceClient*>(services().gameService);
    achievements_ = controllerAchievements(scene());
}

// Rewrites every row from the service and counts the unlocked ones on the way for the account
// line. Row, id and rule share one index, so the ids must be at least as many as the rows. The
// timer restarts first, which spaces the calls from update() a second apart.
void AchievementsScreen::refresh() {
    sinceRefresh_ = 0;
    if (!service_ || !achievements_) return;
    const auto& ids = achievements_->ids();
    int unlocked = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string at = service_->unlockedAt(ids[i]);
        // Progress is a percentage and decides alone whether a row is done; the unlock time is
        // only text. A done row with an empty time reads "earlier".
        const bool done = service_->progress(ids[i]) >= 100.0;
        unlocked += done ? 1 : 0;
        Row& row = rows[i];
        if (row.back) row.back->color = done ? kRowUnlockedColor : kRowColor;
        if (row.badge) {
            row.badge->picture = done ? "\u2605" : "\u2606";
            row.badge->color = done ? palette::kGold : Color{0.22f, 0.25f, 0.35f, 1};
        }
        if (row.status) {
            row.status->text = done ? "Unlocked\n" + (at.empty() ? std::string("earlier") : at) : "Locked";
            row.status->color = done ? Color{0.55f, 1.0f, 0.65f, 1} : palette::kSoftText;
        }
    }
    if (account)
        account->text =
            (service_->signedIn() ? "Signed in \u2022 " : "Not signed in: sign in to unlock \u2022 ") +
            std::to_string(unlocked) + " of " + std::to_string(rows.size()) + " unlocked";
}

// The service holds the request to show the list, and this method turns it into a visible panel.
// Whoever asks needs no link to this screen.
void AchievementsScreen::update() {
    if (!service_ || !panel) return;
    if (service_->achievementsScreenRequested() && !panel->activeSelf()) {
        // Filled before it is shown, so the player never sees the rows of an earlier visit. This
        // also restarts the one-second timer.
        refresh();
        panel->setActive(true);
    }
    if (!panel->activeSelf()) return;
    // Progress reported while the list is open shows within a second.
    sinceRefresh_ += time().unscaledDeltaTime;
    if (sinceRefresh_ >= 1.0f) refresh();
}

void AchievementsScreen::Close() {
    // The request is withdrawn along with the panel. If it still stood, the next update() would
    // find the panel hidden and open it again.
    if (service_) service_->dismissAchievementsScreen();
    setShown(panel, false);
}

// --- toast ----------------------------------------------------------------------------------------

void AchievementToast::start() {
    service_ = dynamic_cast<LocalGameServiceClient*>(services().gameService);
    achievements_ = controllerAchievements(scene());
}

// Shows unlocks one at a time in the order they arrived. With two unlocked in one frame, the first
// shows for kSeconds while the second waits in the queue.
void AchievementToast::update() {
    if (!service_ || !panel) return;
    // Collected even while a toast is showing, so an unlock in that time is queued and not lost.
    for (std::string& id : service_->takeJustUnlocked()) waiting_.push_back(std::move(id));
    if (panel->activeSelf()) {
        // Real time: a toast also goes away while the game is paused.
        shownFor_ += time().unscaledDeltaTime;
        if (shownFor_ < kSeconds) return;
        // No return here: when another title waits, the panel is filled and shown again in this
        // same frame.
        panel->setActive(false);
    }
    if (waiting_.empty()) return;
    // The title is copied into the label before the pop, because the view may point into the
    // queue's front string.
    if (title) title->text = std::string(titleOf(achievements_, waiting_.front()));
    waiting_.pop_front();
    shownFor_ = 0;
    panel->setActive(true);
}

// --- video ----------------------------------------------------------------------------------------

void VideoScreen::start() {
    ads_ = dynamic_cast<LocalAdsClient*>(services().ads);
    // Registered here and removed in onDestroy(), so the client is not left holding a pointer to a
    // destroyed screen.
    if (ads_) ads_->addListener(this);
    if (GameObject* zone = scene().findWithTag(contract::kTapZone))
        tapZone_ = zone->getComponent<TapHereScript>();
}

void VideoScreen::onDestroy() {
    if (ads_) ads_->removeListener(this);
    // The scene ends; the tap zone goes with it, but the time scale is the engine's.
    if (frozen_) scene().mutableTime().timeScale = scaleBefore_;
}

// Called every frame with whether a video is showing, so both directions must bear repeating. With
// a scale of 1 the first call saves 1 and sets 0, and later calls see 0 and save nothing. A game
// that was already paused saves 0 and is still paused after the video.
void VideoScreen::freeze(bool on) {
    Time& t = scene().mutableTime();
    if (on) {
        // Something that unpauses meanwhile (the window regaining focus) is put back on hold, and
        // what it asked for is what the end of the video restores.
        if (!frozen_ || t.timeScale != 0) scaleBefore_ = t.timeScale;
        t.timeScale = 0;
        // Nor does the board take taps (the window's panel stops them; a scripted player does not).
        if (tapZone_ && (!frozen_ || tapZone_->enabled)) {
            tapsBefore_ = tapZone_->enabled;
            tapZone_->enabled = false;
        }
        // Set last, because the two tests above read the old value to recognise the first call of
        // a video.
        frozen_ = true;
    } else if (frozen_) {
        // Runs once, at the end of a video. Without the frozen_ test the idle calls of every later
        // frame would overwrite the time scale and the tap zone with old values.
        t.timeScale = scaleBefore_;
        if (tapZone_) tapZone_->enabled = tapsBefore_;
        frozen_ = false;
    }
}

void VideoScreen::Skip() {
    // Only passes the wish on. The panel closes when update() sees that the client has stopped
    // showing, and the note comes from onAdFinished().
    if (ads_) ads_->skip();
}

void VideoScreen::onAdFinished(const std::string& /*placementId*/, ShowResult result) {
    // A finished video needs no note here; only a skip or a failure is explained.
    if (!noteText || result == ShowResult::Finished) return;
    noteText->text =
        result == ShowResult::Skipped ? "Video skipped: no coins this time" : "The video could not be played";
    // A new note starts the full time again, even when an older one is still showing.
    noteLeft_ = kNoteSeconds;
    setShown(note, true);
}

// Places everything from the seconds played alone and keeps no state between frames, so a new
// video starts from the beginning without a reset.
void VideoScreen::animate(float played, float length) {
    const float left = std::max(0.0f, length - played);
    // Rounded up, so 2.3 seconds left reads as 3 and 0 appears only at the end.
    if (countdown) countdown->text = "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s";
    // A length of zero would divide by zero, so it counts as a full bar.
    if (progress) progress->fillAmount = length > 0 ? std::clamp(played / length, 0.0f, 1.0f) : 1.0f;
    if (tagline) {
        static const char* lines[] = {"Dig deep for gems!", "Chain gems for bonus coins!",
                                      "Play GEM RUSH today!"};
        // A new line every 5 seconds: 4 seconds played gives the first, 12 the third. The third
        // then stays, as the index is capped at 2.
        tagline->text = lines[std::min(2, static_cast<int>(played / 5.0f))];
    }
    // Coins rain over the mine; gems bob in the rock.
    for (std::size_t i = 0; i < coins.size(); ++i) {
        const float phase = static_cast<float>(i) * 0.37f;
        // The fraction of the fall, from 0 up to 1, after which the coin starts again at the top.
        // For the third coin after 1 second, 0.55 + 0.74 = 1.29 wraps to 0.29, which puts it at
        // 560 + 620 * 0.29, about 740. The phase keeps the coins from falling in one line.
        const float y = std::fmod(played * 0.55f + phase, 1.0f);
        // Columns are 160 apart and each coin sways up to 30 to either side of its own.
        coins[i]->rect.x =
            90.0f + 160.0f * static_cast<float>(i) + 30.0f * std::sin(played * 2.0f + phase * 6);
        coins[i]->rect.y = 560.0f + 620.0f * y;
    }
    for (std::size_t i = 0; i < gems.size(); ++i) {
        const float phase = static_cast<float>(i) * 1.3f;
        gems[i]->rect.y = 1330.0f + 40.0f * std::sin(played * 3.0f + phase);
    }
}

void VideoScreen::update() {
    const bool on = ads_ && ads_->showing();
    // Also called with false, which is what releases the game once the video is over.
    freeze(on);
    setShown(panel, on);
    if (on) {
        const bool failing = ads_->showingFailure();
        setShown(skip, ads_->canSkip());
        if (failure) setShown(&failure->gameObject(), failing);
        // A failing video runs against its own, separate length, so the bar fills by the time it
        // gives up.
        animate(ads_->videoSecondsPlayed(), failing ? ads_->failAfter : ads_->videoLength);
        // Has to follow animate(), which writes the countdown each time; a video that fails
        // promises no reward.
        if (failing && countdown) countdown->text.clear();
    }
    // Outside the block above, since the note is mostly seen after the video has ended.
    if (note && note->activeSelf()) {
        noteLeft_ -= time().unscaledDeltaTime;
        if (noteLeft_ <= 0) note->setActive(false);
    }
}

// --- building ---------------------------------------------------------------------------------------

namespace {

void buildSignInWidgets(Scene& scene) {
    GameObject& root = scene.createObject("SignInWidgets");
    auto& controller = root.addComponent<ButtonController>();

    // Both buttons take the same rectangle, so only one of them may show at a time. The controller
    // below receives both to switch between them.
    Button& signIn =
        addButton(scene, "SignInButton", "Sign in", {440, 265, 220, 90}, {}, &root, {0.15f, 0.55f, 0.35f, 1});
    signIn.fontSize = 36;
    auto& getOnline = signIn.gameObject().addComponent<SignIn>();
    // The component belongs to the button's own object, so the captured reference lasts as long as
    // the button that uses it.
    signIn.onClick = [&getOnline] { getOnline.GetOnline(); };

    Button& signOut = addButton(scene, "SignOutButton", "Sign out", {440, 265, 220, 90}, {}, &root,
                                palette::kNeutralControl);
    signOut.fontSize = 36;
    auto& goOffline = signOut.gameObject().addComponent<SignOut>();
    signOut.onClick = [&goOffline] { goOffline.GoOffline(); };

    Label& badge = addLabel(scene, "SignedInBadge", "\u2713 Signed in", {430, 358, 240, 40}, 28, &root,
                            TextAlign::Center, {0.55f, 1.0f, 0.65f, 1});

    controller.loggedOut = &signIn.gameObject();
    controller.loggedIn = &badge.gameObject();
    controller.signOut = &signOut.gameObject();
    // Shown as signed out until the first refresh.
    badge.gameObject().setActive(false);
    signOut.gameObject().setActive(false);
}

GameObject& buildAchievementsControl(Scene& scene) {
    Button& button = addButton(scene, "AchievementsButton", "Trophies", {680, 265, 180, 90}, {}, nullptr,
                               palette::kNeutralControl);
    button.fontSize = 36;
    auto& show = button.gameObject().addComponent<ShowAchievements>();
    button.onClick = [&show] { show.Show(); };
    return button.gameObject();
}

void buildAchievementsScreen(Scene& scene) {
    // The component is kept off the panel it hides, since update() must notice a request while the
    // panel is hidden.
    GameObject& holder = scene.createObject("AchievementsScreen");
    auto& screen = holder.addComponent<AchievementsScreen>();
    // Below the top bar and the row of controls, so the coins and the level stay in view.
    const Rect box = layout::kPanel;
    GameObject& panel = addPanel(scene, "AchievementsPanel", box, {0.03f, 0.04f, 0.09f, 1});
    addLabel(scene, "AchievementsTitle", "Achievements", {box.x, box.y + 12, box.w, 80}, 64, &panel,
             TextAlign::Center, palette::kGold);
    screen.account = &addLabel(scene, "AchievementsAccount", "", {box.x, box.y + 92, box.w, 40}, 30, &panel,
                               TextAlign::Center, palette::kSoftText);
    const auto& rules = achievementRules();
    constexpr float kRowStep = 80, kRowHeight = 74;
    // Rows are 74 high in steps of 80. The first starts at box.y + 140, clear of the account line
    // that ends at box.y + 132. The screen's row array needs a place for every rule.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const float y = box.y + 140 + kRowStep * static_cast<float>(i);
        const std::string n = std::to_string(i + 1);
        AchievementsScreen::Row& row = screen.rows[i];
        GameObject& back = addPanel(scene, "AchievementRow" + n, {60, y, 960, kRowHeight}, kRowColor, &panel);
        // Kept for refresh(), which recolours the row and swaps the star; the name and description
        // stay as built.
        row.back = back.getComponent<Image>();
        GameObject& badge = addPanel(scene, "AchievementBadge" + n, {72, y + 8, 58, 58}, kRowColor, &back);
        row.badge = badge.getComponent<Image>();
        addLabel(scene, "AchievementName" + n, std::string(rules[i].title), {150, y + 2, 570, 40}, 34, &back,
                 TextAlign::Left);
        addLabel(scene, "AchievementText" + n, std::string(rules[i].description), {150, y + 40, 570, 32}, 26,
                 &back, TextAlign::Left, palette::kSoftText);
        row.status = &addLabel(scene, "AchievementStatus" + n, "Locked", {730, y + 4, 270, 66}, 28, &back,
                               TextAlign::Right, palette::kSoftText);
    }
    addButton(
        scene, "CloseAchievementsButton", "Close", {340, box.y + box.h - 120, 400, 100},
        [&screen] { screen.Close(); }, &panel, palette::kNeutralControl);
    panel.setActive(false);
    screen.panel = &panel;
}

void buildToast(Scene& scene) {
    GameObject& holder = scene.createObject("AchievementToast");
    auto& toast = holder.addComponent<AchievementToast>();
    GameObject& panel =
        addPanel(scene, "AchievementToastPanel", {140, 420, 800, 150}, {0.06f, 0.20f, 0.12f, 0.95f});
    addLabel(scene, "AchievementToastCaption", "\u2605 Achievement unlocked", {140, 432, 800, 56}, 40, &panel,
             TextAlign::Center, palette::kGold);
    toast.title = &addLabel(scene, "AchievementToastTitle", "", {140, 494, 800, 64}, 52, &panel);
    panel.setActive(false);
    toast.panel = &panel;
}

void buildVideoScreen(Scene& scene) {
    GameObject& holder = scene.createObject("VideoScreen");
    auto& video = holder.addComponent<VideoScreen>();

    // Opaque and full-screen: presses never reach the game behind it.
    GameObject& panel = addPanel(scene, "VideoPanel", {0, 0, 1080, 1920}, {0.02f, 0.02f, 0.06f, 1});
    addPanel(scene, "VideoSky", {0, 180, 1080, 1060}, {0.09f, 0.11f, 0.30f, 1}, &panel);
    addPanel(scene, "VideoRock", {0, 1240, 1080, 420}, {0.28f, 0.18f, 0.11f, 1}, &panel);
    addLabel(scene, "VideoTitle", "GEM RUSH", {0, 280, 1080, 150}, 130, &panel, TextAlign::Center,
             palette::kGold);
    video.tagline = &addLabel(scene, "VideoTagline", "", {0, 440, 1080, 70}, 50, &panel);
    // The board's own coins rain over the mine.
    const char* coinTags[] = {"DogeCoin", "CoinStandard", "LiteCoin", "Dash", "Ethereum", "DogeCoin"};
    // The count matches the tag list above, which repeats one tag to fill six columns. The
    // starting position hardly matters, as animate() sets both coordinates from the first frame of
    // a video.
    for (int i = 0; i < 6; ++i) {
        GameObject& coin =
            addPanel(scene, "VideoCoin" + std::to_string(i + 1), {0, 560, 110, 110}, {}, &panel);
        auto* image = coin.getComponent<Image>();
        const PieceLook look = pieceLook(coinTags[i]);
        image->shape = ImageShape::Coin;
        image->color = look.color;
        image->detail = look.detail;
        video.coins.push_back(image);
    }
    const Color gemColors[] = {{0.62f, 0.35f, 0.95f, 1},
                               {0.25f, 0.85f, 0.45f, 1},
                               {0.90f, 0.22f, 0.30f, 1},
                               {0.25f, 0.55f, 0.95f, 1},
                               {0.95f, 0.85f, 0.30f, 1}};
    for (int i = 0; i < 5; ++i) {
        // The x set here is final, from 70 to 870 in steps of 200; animate() moves gems only up
        // and down.
        GameObject& gem =
            addPanel(scene, "VideoGem" + std::to_string(i + 1),
                     {70.0f + 200.0f * static_cast<float>(i), 1330, 130, 130}, gemColors[i], &panel);
        gem.getComponent<Image>()->shape = ImageShape::Gem;
        video.gems.push_back(gem.getComponent<Image>());
    }
    // The 6 is plain text here and in the labels of the offer buttons, so these texts have to be
    // changed together.
    addLabel(scene, "VideoAdMark", "Ad \u2022 watch to the end for 6 coins", {40, 60, 700, 60}, 34, &panel,
             TextAlign::Left, palette::kSoftText);
    video.countdown = &addLabel(scene, "VideoCountdown", "", {0, 1690, 1080, 80}, 56, &panel,
                                TextAlign::Center, palette::kGold);
    GameObject& bar = addPanel(scene, "VideoProgress", {60, 1800, 960, 26}, palette::kGold, &panel);
    video.progress = bar.getComponent<Image>();
    video.progress->filled = true;
    video.progress->fillAmount = 0;
    video.failure = &addLabel(scene, "VideoFailure", "This video could not be played.", {0, 860, 1080, 120},
                              56, &panel, TextAlign::Center, {1, 0.45f, 0.4f, 1});
    video.failure->gameObject().setActive(false);
    Button& skip = addButton(
        scene, "SkipVideoButton", "Skip \u25B6", {780, 50, 260, 100}, [&video] { video.Skip(); }, &panel,
        palette::kNeutralControl);
    skip.fontSize = 40;
    skip.gameObject().setActive(false);
    video.skip = &skip.gameObject();
    panel.setActive(false);
    video.panel = &panel;

    // Not a child of the video panel, so it can show after that panel is hidden.
    GameObject& note = addPanel(scene, "VideoNote", {140, 420, 800, 110}, {0.20f, 0.08f, 0.06f, 0.95f});
    video.noteText = &addLabel(scene, "VideoNoteText", "", {140, 420, 800, 110}, 40, &note);
    note.setActive(false);
    video.note = &note;
}

// Makes an offer that starts the video through the given component. The button keeps a reference
// to it, so the component must live as long as the button.
Button& videoOffer(Scene& scene, const std::string& name, Rect rect, RewardedAdsButton& ads,
                   GameObject* parent) {
    Button& b = addButton(
        scene, name, "\u25B6 Watch a video: +6 coins", rect, [&ads] { ads.ShowRewardedVideo(); }, parent,
        kVideoColor);
    b.fontSize = 38;
    // Hidden until a video is ready.
    b.gameObject().setActive(false);
    return b;
}

}  // namespace

void buildOnlineScreens(Scene& scene, GameManagerScript& hub) {
    GameObject& controller = hub.gameObject();
    // Added first, because the video buttons below capture it and the fields that let it show or
    // hide them are filled in as they are made.
    auto& ads = controller.addComponent<RewardedAdsButton>();
    controller.addComponent<AdChecker>();

    buildSignInWidgets(scene);
    GameObject& achievements = buildAchievementsControl(scene);
    // Hidden with the other controls while the first-play information shows.
    if (auto* info = controller.getComponent<ToggleInfo>()) info->Button6 = &achievements;

    Button& watch = addButton(
        scene, "WatchVideoButton", "\u25B6 Video +6", {20, 1650, 300, 90},
        [&ads] { ads.ShowRewardedVideo(); }, nullptr, kVideoColor);
    watch.fontSize = 44;
    watch.gameObject().setActive(false);
    ads.watchVideo = &watch.gameObject();
    // Under the control, clear of the tray's rim at every screen shape.
    ads.capText = &addLabel(scene, "VideoCapText", "", {20, 1742, 520, 40}, 28, nullptr, TextAlign::Left,
                            palette::kSoftText);
    ads.capText->enabled = false;
    // A hub without a tap zone, or a zone without these panels, simply gets fewer offers. Each
    // offer is a child of its panel, so it is seen only along with it.
    if (auto* tap = hub.tapHereZone ? hub.tapHereZone->getComponent<TapHereScript>() : nullptr) {
        if (tap->MoreDrops)
            ads.getMoreDrops =
                &videoOffer(scene, "MoreDropsVideoButton", {190, 980, 700, 110}, ads, tap->MoreDrops)
                     .gameObject();
        if (tap->MoreDropsTapJoy)
            ads.getMoreDropsTapJoy =
                &videoOffer(scene, "FreeCoinsVideoButton", {190, 915, 700, 90}, ads, tap->MoreDropsTapJoy)
                     .gameObject();
    }
    // Takes the pointer as it is now, so the inventory's text object must be wired before this
    // call.
    if (auto* inventory = controller.getComponent<Inventory>()) ads.rewardText = inventory->testText;

    buildToast(scene);
    buildAchievementsScreen(scene);
    buildVideoScreen(scene);
}

}  // namespace cp
