#pragma once
// What takes pieces off the board other than the collector, what shakes it, and small decorations:
// side pits, the big coin's blast, the bomb and its explosion, timed removal, bobbing and turning.

#include <cstdint>
#include <vector>

#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;
class Inventory;

class CoinDestroyerScript : public Component {
  public:
    void awake() override;
    void onContact(GameObject& other) override;

    /// Pieces removed so far, for reports.
    int piecesLost() const { return piecesLost_; }

  private:
    int piecesLost_ = 0;
    // Pieces counted in this frame: the piece's own handler may have marked it on the same contact.
    std::vector<ObjectId> countedThisFrame_;
    std::uint64_t countedFrame_ = 0;
    GameObject* thisDestroyer = nullptr;
    // Found on the first contact that needs it; the hub lives as long as the scene.
    GameManagerScript* gameManagerScript = nullptr;
};

class BigCoinScript : public Component {
  public:
    bool mustExplode = true;

    void awake() override;
    void onContact(GameObject& other) override;
    void Explosion();

  private:
    float radius = 0;
    float power = 0;
    GameManagerScript* gameManagerScript = nullptr;
};

class BombScript : public Component {
  public:
    float radius = 0;
    float power = 0;
    TemplateRef explosion;

    void onContact(GameObject& other) override;
    void Explosion();

  private:
    ClipRef explosionSound;
};

class Explosion : public Component {
  public:
    float radius = 5.0f;
    float power = 5.0f;
    float upwardForce = 0.0f;
    float timeOut = 1.0f;

    void awake() override;
    void fixedUpdate() override;
    float radiusUsed() const { return radiusUsed_; }

  private:
    void DestroyNow();
    float radiusUsed_ = 0.5f;
};

class DestroyMeInXXSeconds : public Component {
  public:
    float waitingTime = 1.0f;

    void awake() override;
    void start() override;

  private:
    Routine StopEmitter();
    Inventory* inventory = nullptr;
    GameManagerScript* manager = nullptr;
};

class Flotate : public Component {
  public:
    float bobSpeed = 3.0f;
    float bobHeight = 0.3f;
    float bobOffset = 0.0f;
    float PrimaryRot = 80.0f;
    float SecondaryRot = 0.0f;
    float TertiaryRot = 0.0f;

    void awake() override;
    void update() override;

  private:
    float bottom = 0;
};

class Turn_Move : public Component {
  public:
    float TurnX = 0, TurnY = 0, TurnZ = 0;
    float MoveX = 0, MoveY = 0, MoveZ = 0;
    bool World = false;

    void update() override;
};

}  // namespace cp
