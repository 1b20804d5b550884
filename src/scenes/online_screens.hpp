#pragma once
// Everything the player sees of the online services on a board: the sign-in and sign-out controls,
// the achievements control and the achievements screen of the local game service, the toast of a
// newly unlocked achievement, the watch-video controls and the full-screen video of the local
// advertising network. All of it is widgets over the game, so headless runs keep it as data.

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "online/online_settings.hpp"
#include "platform/gui.hpp"
#include "platform/online_clients.hpp"
#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class LocalGameServiceClient;
class LocalAdsClient;
class Achievements;
class TapHereScript;

/// The local game service's own list of the fourteen achievements, opened by
/// GameServiceClient::showAchievements. Without the local service (a test double) it never opens.
class AchievementsScreen : public Component {
  public:
    void start() override;
    void update() override;
    void Close();

    struct Row {
        Image* back = nullptr;
        Image* badge = nullptr;
        Label* status = nullptr;
    };
    GameObject* panel = nullptr;
    Label* account = nullptr;
    std::array<Row, kAchievementCount> rows;

  private:
    void refresh();

    LocalGameServiceClient* service_ = nullptr;
    Achievements* achievements_ = nullptr;
    float sinceRefresh_ = 0;
};

/// A short note at the top of the board for each achievement the local service unlocks.
class AchievementToast : public Component {
  public:
    static constexpr float kSeconds = 3.0f;

    void start() override;
    void update() override;

    GameObject* panel = nullptr;
    Label* title = nullptr;

  private:
    LocalGameServiceClient* service_ = nullptr;
    Achievements* achievements_ = nullptr;
    std::deque<std::string> waiting_;
    float shownFor_ = 0;
};

/// The local advertising network's video: an animated scene of ours with a countdown and a skip
/// control, over everything, with game time frozen while it plays. Also says why a video gave
/// nothing (skipped, broken off).
class VideoScreen : public Component, public AdsListener {
  public:
    static constexpr float kNoteSeconds = 2.5f;

    void start() override;
    void update() override;
    void onDestroy() override;
    void Skip();

    void onAdReady(const std::string&) override {}
    void onAdFinished(const std::string& placementId, ShowResult result) override;
    void onAdError(const std::string&) override {}
    void onAdStarted(const std::string&) override {}

    GameObject* panel = nullptr;
    GameObject* skip = nullptr;
    Label* countdown = nullptr;
    Label* tagline = nullptr;
    Label* failure = nullptr;
    Image* progress = nullptr;
    std::vector<Image*> coins;
    std::vector<Image*> gems;
    GameObject* note = nullptr;
    Label* noteText = nullptr;

  private:
    void animate(float played, float length);
    void freeze(bool on);

    LocalAdsClient* ads_ = nullptr;
    TapHereScript* tapZone_ = nullptr;
    bool frozen_ = false;
    float scaleBefore_ = 1;
    bool tapsBefore_ = true;
    float noteLeft_ = 0;
};

/// Builds the online controls and screens of a board scene, on top of what is already built. Call
/// after the HUD, so the screens draw over it.
void buildOnlineScreens(Scene& scene, GameManagerScript& hub);

}  // namespace cp
