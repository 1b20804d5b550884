#pragma once
// What shakes the board: the big coin's blast when it lands, and the bomb that turns into an explosion
// four seconds after it first touches something. Both leave a blast effect (flash, shock ring, sound
// and a shake of the camera) where they go off.

#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace cp {

class GameManagerScript;

class BigCoinScript : public Component {
  public:
    bool mustExplode = true;
    /// Played where the blast goes off; may be absent.
    TemplateRef blastEffect;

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
    /// Played where the explosion appears; may be absent.
    TemplateRef blastEffect;

    void awake() override;
    void fixedUpdate() override;
    float radiusUsed() const { return radiusUsed_; }

  private:
    void DestroyNow();
    float radiusUsed_ = 0.5f;
};

}  // namespace cp
