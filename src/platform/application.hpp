#pragma once
// Quit, web addresses, vibration and the rating prompt as this machine provides them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.hpp"

namespace cp {

/// True for an http:// or https:// address with a host and no spaces or control characters.
bool isWebAddress(std::string_view url);

class LocalApplication : public Application {
  public:
    /// Hands the address to the system (the window program sets SDL's opener); false when it failed.
    using UrlOpener = std::function<bool(const std::string& url)>;

    explicit LocalApplication(Log& log) : log_(log) {}

    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }
    /// Called on each vibration; the window program shakes the camera.
    void setVibrationHandler(std::function<void()> handler) { vibrationHandler_ = std::move(handler); }

    void quit() override;
    bool quitRequested() const override { return quitRequested_; }
    /// Only web addresses are passed on, and never through a shell.
    void openUrl(std::string_view url) override;
    void vibrate() override;
    int vibrationCount() const override { return vibrations_; }

  private:
    Log& log_;
    UrlOpener opener_;
    std::function<void()> vibrationHandler_;
    bool quitRequested_ = false;
    int vibrations_ = 0;
};

struct RatingPromptRules {
    /// Requests counted since the prompt was last shown before it shows again.
    int requestsBeforeShowing = 3;
    /// Shortest time between two showings.
    std::int64_t periodTicks = 3 * 24 * 3600 * kTicksPerSecond;
};

/// Shows itself after enough requests, at most once a period, never during the first play and
/// never again once the player chose to rate. Its state lives in the preference store.
class LocalRatingPrompt : public RatingPrompt {
  public:
    /// Decimal UTC ticks of the last showing.
    static constexpr std::string_view kLastShownKey = "ratingPromptLastShown";
    /// Requests since the last showing.
    static constexpr std::string_view kRequestsKey = "ratingPromptRequests";
    /// 1 once the player chose to rate.
    static constexpr std::string_view kDoneKey = "ratingPromptDone";

    LocalRatingPrompt(PreferenceStore& prefs, Clock& clock, Application& app, Log& log, std::string storeUrl,
                      RatingPromptRules rules = {});

    void requestShow() override;
    bool visible() const override { return visible_; }
    void answer(bool rate) override;

  private:
    PreferenceStore& prefs_;
    Clock& clock_;
    Application& app_;
    Log& log_;
    std::string storeUrl_;
    RatingPromptRules rules_;
    bool visible_ = false;
};

}  // namespace cp
