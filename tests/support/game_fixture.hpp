#pragma once
// Test fixtures that hide the set-up: every service double in one place, an engine around them, and
// the real board scene stepped on a fixed clock with a seeded generator.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/scene.hpp"
#include "support/fake_clients.hpp"
#include "testing/doubles.hpp"

namespace cp {

class GameManagerScript;
class Inventory;
class TapHereScript;

/// The doubles of every service, wired into a Services value.
struct TestServices {
    CapturingLog log;
    MemoryPreferenceStore prefs{log};
    TestClock clock;
    Random random{1};
    MemoryFiles files;
    RecordingApplication app;
    RecordingRatingPrompt rating;
    FakeGameServiceClient gameService;
    FakeAdsClient ads;

    Services services();
};

/// An engine on the doubles with the given scenes (or the game's own).
class EngineFixture {
  public:
    explicit EngineFixture(std::vector<SceneEntry> scenes = {});
    virtual ~EngineFixture();

    TestServices& doubles() { return *doubles_; }
    Engine& engine() { return *engine_; }
    Scene& scene() { return *engine_->scene(); }
    void open(int sceneIndex);
    /// Steps frames of `dt` until `seconds` of frame time have passed.
    void runSeconds(double seconds, float dt = 1.0f / 60.0f);
    void runFrames(int frames, float dt = 1.0f / 60.0f);

  protected:
    std::unique_ptr<TestServices> doubles_;
    std::unique_ptr<Engine> engine_;
};

/// The game's first board on the doubles.
class BoardFixture : public EngineFixture {
  public:
    BoardFixture();
    /// Opens the board; a first play unless "firstPlay" was stored before.
    void openBoard();
    /// Closes the first-play information panel as a player would.
    void closeInfo();
    GameManagerScript& hub();
    Inventory& inventory();
    TapHereScript& tapZone();
    /// Presses the screen where the camera sees a world point.
    void pressAt(Vec3 world);
    /// Presses the middle of the tap zone's face.
    void tapZoneCentre();
    int piecesWithTag(const std::string& tag);
};

}  // namespace cp
