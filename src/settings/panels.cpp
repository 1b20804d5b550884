#include "settings/panels.hpp"

#include <cstdio>

#include "board/tap_here.hpp"
#include "core/game_manager.hpp"
#include "platform/engine.hpp"

namespace cp {

void TogglePanel::Toggle(GameObject* panel) {
    if (panel) panel->setActive(!panel->activeSelf());
}

void ToggleInfo::awake() {
    if (auto* zone = scene().findWithTag("TapZone")) tapHereScript = zone->getComponent<TapHereScript>();
}

GameObject* ToggleInfo::button(int i) const {
    GameObject* buttons[] = {Button1, Button2, Button3, Button4, Button5, Button6, Button7};
    return buttons[i];
}

void ToggleInfo::start() {
    int firstPlay = services().prefs->getInt("firstPlay");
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
    if (auto* hub = scene().findWithTag("GameController"))
        if (auto* manager = hub->getComponent<GameManagerScript>()) manager->UnPause();
}

void SplashScreen::start() {
    scene().mutableTime().targetFrameRate = 60;
}

void SplashScreen::update() {
    if (opened_) return;
    loadTime -= time().deltaTime;
    if (loadTime >= 0) return;
    opened_ = true;
    PreferenceStore& prefs = *services().prefs;
    if (prefs.getInt("firstPlay") != 0 && prefs.getInt("level") != 1)
        scene().loadScene(prefs.getInt("level"));
    else
        scene().loadScene(sceneToLoad);
}

void ChangeLevel::start() {
    if (auto* hub = scene().findWithTag("GameController"))
        gameManagerScript = hub->getComponent<GameManagerScript>();
}

void ChangeLevel::change() {
    if (gameManagerScript) gameManagerScript->SaveGame();
    services().prefs->setInt("level", level);
    scene().loadScene(level);
}

void CameraRatio::awake() {
    const Screen& screen = scene().screen();
    float ratio = static_cast<float>(screen.height) / static_cast<float>(std::max(screen.width, 1));
    char text[64];
    std::snprintf(text, sizeof text, "Aspect Ratio:%g", static_cast<double>(ratio));
    services().log->info(text);
    struct Row {
        float threshold;
        bool strict;
        Vec3 position;
        const char* name;
    };
    static constexpr Row rows[] = {{1.87f, false, {15, 4.5f, 0}, "9:18"},
                                   {1.74f, false, {14, 4.4f, 0}, "9:16"},
                                   {1.58f, true, {13.5f, 4, 0}, "10:16"}};
    for (const Row& row : rows) {
        if (row.strict ? ratio > row.threshold : ratio >= row.threshold) {
            services().log->info(row.name);
            gameObject().setPosition(row.position);
            return;
        }
    }
}

void OpenWebsite::Website() {
    services().app->openUrl(url);
}

}  // namespace cp
