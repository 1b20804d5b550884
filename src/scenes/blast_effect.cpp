/*
 * Builds a blast as a template whose parts animate themselves. Building it hangs a flash and a
 * ring under the root and puts sparks, a camera shake, a sound and a timed removal on the root
 * itself. The visual parts work from sizes and alpha captured at start, while the shake works from
 * a camera rest position that overlapping blasts pass from one to the next.
 */
#include "scenes/blast_effect.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/scene_contract.hpp"
#include "pieces/audio_manager.hpp"
#include "pieces/timed_removal.hpp"
#include "platform/audio.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "platform/renderable.hpp"

namespace cp {

void GrowAndFade::start() {
    if (auto* r = getComponent<MeshRenderer>()) {
        size_ = r->size;
        alpha_ = r->color.a;
    }
}

void GrowAndFade::update() {
    // Age keeps counting without a renderer, and the clamp below holds the end state once the
    // lifetime has passed.
    age_ += time().deltaTime;
    auto* r = getComponent<MeshRenderer>();
    if (!r) return;
    const float t = std::clamp(age_ / lifetime, 0.0f, 1.0f);
    // Fast at first, slowing down, as a blast front does.
    const float grow = 1 - (1 - t) * (1 - t);
    // Scaled from the captured size, not the current one, so growth never compounds. Halfway
    // through, grow is 0.75, so a part going from 0.4 to 1.6 stands at 1.3 times its size with
    // half its alpha.
    r->size = size_ * (from + (to - from) * grow);
    r->color.a = alpha_ * (1 - t);
    r->emissive = 1 - t;
    r->visible = t < 1;
}

void CameraShake::start() {
    Camera* camera = Camera::main(scene());
    if (!camera) return;
    camera_ = camera->gameObject().id();
    rest_ = camera->gameObject().position();
    // A shake already running hands over where the camera rests.
    for (CameraShake* other : scene().findComponents<CameraShake>())
        if (other != this && other->shaking_ && other->camera_ == camera_) {
            // The camera is displaced in mid-shake, so its current position would leave it off its
            // place for good. Clearing the other's flag keeps its later settle() from moving the
            // camera under this shake.
            rest_ = other->rest_;
            other->shaking_ = false;
        }
    shaking_ = true;
}

void CameraShake::update() {
    if (!shaking_) return;
    age_ += time().deltaTime;
    // Looked up by id each frame, so a camera that has gone ends the shake.
    GameObject* camera = scene().get(camera_);
    if (!camera || age_ >= duration) return settle();
    const float fade = 1 - age_ / duration;
    // Squared for a soft end: at half the duration a quarter of the amplitude is left.
    const float a = amplitude * fade * fade;
    const float t = age_ * 40;
    camera->setPosition(rest_ + Vec3{0, std::sin(t * 1.3f) * a, std::sin(t) * a});
}

void CameraShake::onDestroy() {
    settle();
}

void CameraShake::settle() {
    // Makes a second call harmless, as when onDestroy() follows a shake that already ended or was
    // handed over.
    if (!shaking_) return;
    shaking_ = false;
    if (GameObject* camera = scene().get(camera_)) camera->setPosition(rest_);
}

void BlastSound::start() {
    GameObject* holder = scene().findWithTag(contract::kAudioManager);
    if (!holder) return;
    auto* clips = holder->getComponent<AudioManager>();
    auto* source = holder->getComponent<AudioSource>();
    if (clips && source) source->playOneShot(clips->Explosion);
}

namespace {

/// An additive, self-lit part of the blast that grows from `from` to `to` times its size and fades.
void glowingPart(Scene& scene, GameObject& root, const char* name, MeshKind mesh, Vec3 size, Color color,
                 float from, float to, float lifetime) {
    GameObject& part = scene.createObject(name, &root);
    auto& r = part.addComponent<MeshRenderer>();
    r.mesh = mesh;
    r.size = size;
    r.color = color;
    r.additive = true;
    r.emissive = 1;
    r.castsShadow = r.receivesShadow = false;
    auto& g = part.addComponent<GrowAndFade>();
    g.from = from;
    g.to = to;
    g.lifetime = lifetime;
}

}  // namespace

TemplateRef makeBlastEffect(float scale) {
    auto t = std::make_shared<Template>();
    t->name = "BlastEffect";
    t->tag = "Effect";
    t->layer = kIgnoreRaycastLayer;
    // Scale is captured by value because the builder runs after this function has returned.
    t->build = [scale](GameObject& root) {
        Scene& scene = root.scene();
        glowingPart(scene, root, "BlastFlash", MeshKind::Sphere, Vec3{1, 1, 1} * (2.0f * scale),
                    {1.0f, 0.85f, 0.5f, 0.9f}, 0.4f, 1.6f, 0.3f);
        glowingPart(scene, root, "ShockRing", MeshKind::Ring, Vec3{1, 0.15f, 1} * (2.0f * scale),
                    {1.0f, 0.7f, 0.3f, 0.85f}, 0.2f, 2.5f, 0.6f);

        auto& sparks = root.addComponent<MeshRenderer>();
        sparks.mesh = MeshKind::Burst;
        sparks.size = Vec3{1, 1, 1} * (2.5f * scale);
        sparks.color = {1.0f, 0.55f, 0.15f, 1};
        sparks.additive = true;
        sparks.emissive = 1;
        sparks.castsShadow = sparks.receivesShadow = false;
        sparks.lifetime = 0.9f;

        auto& shake = root.addComponent<CameraShake>();
        shake.amplitude = 0.12f * scale;
        root.addComponent<BlastSound>();
        // Longer than the 0.9 s sparks, the slowest part, so nothing is cut off.
        root.addComponent<DestroyMeInXXSeconds>().waitingTime = 1.0f;
    };
    return t;
}

}  // namespace cp
