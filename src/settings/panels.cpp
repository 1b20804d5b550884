/*
 * Carries the player from the splash screen to a board and from one board to another, and keeps
 * the panels around that in step. The stored "level" joins the two ends: a board change writes it
 * before loading, and the splash reads it to choose what to open; both ask `isPlayableScene`
 * first. "firstPlay" steers both the splash and the information panel. Scene objects and hub
 * scripts may be missing, so they are tested for null before use.
 */
#include "settings/panels.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "board/tap_here.hpp"
#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "persistence/save_manager.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"

namespace cp {

void TogglePanel::Toggle(GameObject* panel) {
    if (panel) panel->setActive(!panel->activeSelf());
}

void ToggleInfo::awake() {
    if (auto* zone = scene().findWithTag(contract::kTapZone))
        tapHereScript = zone->getComponent<TapHereScript>();
}

// Gathers the seven separate fields so that loops can walk them. `i` must be 0 to 6, since nothing
// checks it here; an entry may be null, which the callers test.
GameObject* ToggleInfo::button(int i) const {
    GameObject* buttons[] = {Button1, Button2, Button3, Button4, Button5, Button6, Button7};
    return buttons[i];
}

// A stored value other than 0 or 1 changes nothing. On 0 the panel and burst are not switched on
// here: they keep the state the scene gave them.
void ToggleInfo::start() {
    int firstPlay = services().prefs().getInt("firstPlay");
    if (firstPlay == 1) {
        if (info) info->setActive(false);
        if (burst) burst->setActive(false);
    } else if (firstPlay == 0) {
        if (tapHereScript) tapHereScript->enabled = false;
        for (int i = 0; i < 7; ++i)
            if (GameObject* b = button(i)) b->setActive(false);
    }
}

void ToggleInfo::Close() {
    if (info) info->setActive(false);
    if (burst) burst->setActive(false);
    if (tapHereScript) tapHereScript->enabled = true;
    for (int i = 0; i < 7; ++i)
        if (GameObject* b = button(i)) b->setActive(true);
    if (auto* manager = contract::onHub<GameManagerScript>(scene())) manager->UnPause();
}

void SplashScreen::start() {
    scene().mutableTime().targetFrameRate = 60;
}

bool isPlayableScene(const Scene& from, int index, int splashIndex) {
    const int count = static_cast<int>(from.engine().sceneList().size());
    // With four scenes and splash 0, indices 1 to 3 pass; 0, 4 and -1 do not.
    return index >= 0 && index < count && index != splashIndex;
}

// A first play and a stored level of 1 both open `sceneToLoad`, so changing that field redirects
// both. Other levels must pass `isPlayableScene`, measured against the splash's own build index.
int SplashScreen::chooseScene() {
    PreferenceStore& prefs = services().prefs();
    if (prefs.getInt("firstPlay") == 0) return sceneToLoad;
    const int level = prefs.getInt("level");
    if (level == 1) return sceneToLoad;
    if (!isPlayableScene(scene(), level, scene().buildIndex())) {
        // Reopening the splash or a board that does not exist would keep the player here for good.
        services().log().warning("Stored level " + std::to_string(level) + " names no board: opening scene " +
                                 std::to_string(sceneToLoad));
        return sceneToLoad;
    }
    return level;
}

void SplashScreen::update() {
    if (opened_) return;
    loadTime -= time().deltaTime;
    // Exactly zero still waits: from 3.0, frames of 0.5 s reach 0 on the sixth and open the scene
    // on the seventh.
    if (loadTime >= 0) return;
    // Set before the load is requested, so a further update of this splash cannot request a second
    // one.
    opened_ = true;
    scene().loadScene(chooseScene());
}

void ChangeLevel::start() {
    gameManagerScript = contract::onHub<GameManagerScript>(scene());
}

bool ChangeLevel::change() {
    if (!isPlayableScene(scene(), level)) {
        services().log().warning("No board with scene number " + std::to_string(level) + ": staying here");
        return false;
    }
    if (gameManagerScript) {
        auto* save = gameManagerScript->getComponent<SaveManagerScript>();
        if (save && !save->SaveAllData()) {
            services().log().warning("Board not saved: staying here rather than leaving it behind");
            return false;
        }
        // With no save component the hub's own `SaveGame` runs instead, and its outcome does not
        // hold the change back.
        if (!save) gameManagerScript->SaveGame();
    }
    // Written only once the checks above have passed, so a refused change leaves the stored level
    // as it was.
    services().prefs().setInt("level", level);
    scene().loadScene(level);
    return true;
}

void LevelChecker::start() {
    if (manager) hub_ = manager->getComponent<GameManagerScript>();
    if (!hub_) services().log().warning("LevelChecker: no GameManagerScript on its manager");
    if (unlocked) unlocked->setActive(false);
}

void LevelChecker::update() {
    // With `completedLevel` 5, player level 4 waits and 5 unlocks. The flag latches, so a later
    // drop in level does not lock the entry again; without a hub it stays locked.
    if (unlocked_ || !hub_ || hub_->playerLevel < completedLevel) return;
    unlocked_ = true;
    if (locked) locked->setActive(false);
    if (unlocked) unlocked->setActive(true);
    onUnlock();
}

void Progression::onUnlock() {
    if (auto* image = getComponent<Image>()) {
        image->color = {1, 1, 1, 1};
        image->picture = completed;
    }
}

void CameraRatio::awake() {
    const Screen& screen = scene().screen();
    float ratio = static_cast<float>(screen.height) / static_cast<float>(std::max(screen.width, 1));
    char text[64];
    std::snprintf(text, sizeof text, "Aspect Ratio:%g", static_cast<double>(ratio));
    Log& log = services().log();
    log.debug(text);
    struct Row {
        float threshold;
        bool strict;
        Vec3 position;
        const char* name;
    };
    // Height over width, tallest first, because the first match wins. 1920 by 1080 gives about
    // 1.78, which misses 1.87 and takes the second row. A ratio of 1.58 or below matches none and
    // leaves the camera where the scene put it.
    static constexpr Row rows[] = {{1.87f, false, {15, 4.5f, 0}, "9:18"},
                                   {1.74f, false, {14, 4.4f, 0}, "9:16"},
                                   {1.58f, true, {13.5f, 4, 0}, "10:16"}};
    for (const Row& row : rows) {
        if (row.strict ? ratio > row.threshold : ratio >= row.threshold) {
            log.debug(row.name);
            gameObject().setPosition(row.position);
            return;
        }
    }
}

bool isSafeWebAddress(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    // The length test also guarantees a character after the scheme, which the host check below
    // reads by index.
    if (url.size() <= scheme.size() || url.size() > 2048 || url.substr(0, scheme.size()) != scheme)
        return false;
    for (char c : url) {
        // Unsigned, so that bytes from 0x80 up do not turn negative where `char` is signed and get
        // refused as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '"' || c == '\\' || c == '`') return false;
    }
    // A host must follow the scheme: "https:///path" and "https://@x" name none.
    const char first = url[scheme.size()];
    return first != '/' && first != '@' && first != ':' && first != '?' && first != '#';
}

// An empty result means the stored address was refused; an unset one gives the default, which
// skips the check.
std::string OpenWebsite::address() {
    std::string url = services().prefs().getString(kUrlKey);
    if (url.empty()) return std::string(kDefaultUrl);
    if (!isSafeWebAddress(url)) {
        services().log().warning("Web site not opened: \"" + url.substr(0, 200) +
                                 "\" is not an https address");
        return {};
    }
    return url;
}

void OpenWebsite::Website() {
    std::string url = address();
    if (url.empty()) {
        if (notice) notice->setText("The web site address in the settings is not a safe https address");
        return;
    }
    if (notice) notice->setText("Opening " + url);
    services().app().openUrl(url);
}

}  // namespace cp
