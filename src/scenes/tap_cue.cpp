/*
 * Draws attention to the tap zone with glowing edges, a label and a bouncing pointer, all driven
 * by the drop count of the zone's TapHereScript. The builder creates the parts and hands their
 * pointers to the component; update then compares the count with the last one seen and derives
 * brightness, text and visibility from the time since it changed.
 */
#include "scenes/tap_cue.hpp"

#include <cmath>

namespace cp {

namespace {
constexpr Color kEdgeColor = rgb(0.35f, 0.9f, 1.0f);
constexpr float kEdgeWidth = 0.07f;
}  // namespace

void TapCue::update() {
    // Real time: the cue pulses while the board waits behind a panel too.
    const double t = time().unscaledTime;
    const int drops = tapHere ? tapHere->coinsDropped() : 0;
    // The first update only records the count, since seenDrops_ starts at -1; coins dropped before
    // then do not count as a drop here.
    if (seenDrops_ >= 0 && drops != seenDrops_) {
        lastDrop_ = t;
        dropped_ = true;
    }
    seenDrops_ = drops;
    const float pulse = 0.5f + 0.5f * static_cast<float>(std::sin(t * 3.0));
    // The flash is 1 at the drop and about 0.05 half a second later. Before any drop lastDrop_
    // lies so far in the past that it is 0.
    const float flash = static_cast<float>(std::exp(-(t - lastDrop_) * 6.0));
    // The pulse alone moves alpha between 0.35 and 0.65; a fresh flash can push the sum to 1.25,
    // hence the cap at 1.
    for (MeshRenderer* edge : edges)
        if (edge) edge->color.a = std::min(1.0f, 0.35f + 0.3f * pulse + 0.6f * flash);
    if (label) {
        // Once a coin has dropped, the label hides at each drop and returns after more than
        // kIdleSeconds without another.
        label->visible = !dropped_ || t - lastDrop_ > kIdleSeconds;
        label->text = dropped_ ? "TAP" : "TAP HERE";
        label->color.a = 0.55f + 0.45f * pulse;
    }
    if (pointer) {
        pointer->visible = !dropped_;
        // The absolute value keeps the pointer at or above its rest height, by at most 0.3.
        const float bounce = 0.3f * std::fabs(static_cast<float>(std::sin(t * 4.0)));
        pointer->gameObject().setPosition(pointerRest + Vec3{0, bounce, 0});
    }
}

TapCue& buildTapCue(Scene& scene, GameObject& tapZone, Vec3 size) {
    GameObject& root = scene.createObject("TapCue", &tapZone);
    auto& cue = root.addComponent<TapCue>();
    cue.tapHere = tapZone.getComponent<TapHereScript>();
    // The extra 0.02 holds the bars' centres just in front of the face: a zone 1 deep puts them at
    // x = 0.52.
    const float front = size.x * 0.5f + 0.02f, top = size.y * 0.5f, side = size.z * 0.5f;
    struct Bar {
        const char* name;
        Vec3 at, size;
    } bars[] = {
        {"TapEdgeTop", {front, top, 0}, {kEdgeWidth, kEdgeWidth, size.z + kEdgeWidth}},
        {"TapEdgeBottom", {front, -top, 0}, {kEdgeWidth, kEdgeWidth, size.z + kEdgeWidth}},
        {"TapEdgeLeft", {front, 0, -side}, {kEdgeWidth, size.y, kEdgeWidth}},
        {"TapEdgeRight", {front, 0, side}, {kEdgeWidth, size.y, kEdgeWidth}},
    };
    // Fills cue.edges by index, so the bar list must not outgrow that array's four slots.
    for (std::size_t i = 0; i < std::size(bars); ++i) {
        GameObject& o = scene.createObject(bars[i].name, &root);
        o.setLocalPosition(bars[i].at);
        auto& r = o.addComponent<MeshRenderer>();
        r.size = bars[i].size;
        r.color = kEdgeColor;
        r.emissive = 1;
        r.additive = true;
        r.castsShadow = false;
        r.receivesShadow = false;
        cue.edges[i] = &r;
    }
    GameObject& label = scene.createObject("TapLabel", &root);
    label.setLocalPosition({front, 0, 0});
    cue.label = &label.addComponent<WorldText>();
    cue.label->text = "TAP HERE";
    cue.label->fontSize = 64;
    cue.label->color = rgb(0.8f, 0.97f, 1.0f);
    GameObject& pointer = scene.createObject("TapPointer", &root);
    // Taken once from the zone's position, without its rotation; update bounces around this stored
    // point.
    cue.pointerRest = tapZone.position() + Vec3{front, top + 0.55f, 0};
    pointer.setPosition(cue.pointerRest);
    cue.pointer = &pointer.addComponent<WorldText>();
    cue.pointer->text = "\u25BC";
    cue.pointer->fontSize = 88;
    cue.pointer->color = rgb(1.0f, 0.85f, 0.3f);
    return cue;
}

}  // namespace cp
