#pragma once
// The look and sound of a blast: an additive flash, a shock ring running out over the pile, the
// explosion sound and a short shake of the camera.

#include "platform/scene.hpp"

namespace cp {

/// Grows its renderer from `from` to `to` times its size over `lifetime` seconds while fading out.
class GrowAndFade : public Component {
  public:
    float from = 0.3f;
    float to = 1.0f;
    float lifetime = 0.5f;

    void start() override;
    void update() override;

  private:
    Vec3 size_;
    float alpha_ = 1;
    float age_ = 0;
};

/// Shakes the main camera for a moment and puts it back where it was.
class CameraShake : public Component {
  public:
    float amplitude = 0.25f;
    float duration = 0.35f;

    void start() override;
    void update() override;
    void onDestroy() override;

  private:
    void settle();
    ObjectId camera_;
    Vec3 rest_;
    float age_ = 0;
    bool shaking_ = false;
};

/// Plays the explosion clip of the scene's AudioManager on its shared source, once, on creation.
class BlastSound : public Component {
  public:
    void start() override;
};

/// A template for the whole blast effect; `scale` sizes the flash and the ring.
TemplateRef makeBlastEffect(float scale);

}  // namespace cp
