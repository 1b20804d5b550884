/*
 * Builds a row of bulb meshes along a rim and rewrites their glow and colour on each update from
 * two deadlines. The collectors' credit callbacks push the chase deadline forward, while a change
 * in the hub's explosion count sets the flash deadline. Both are kept in unscaled time, as is the
 * idle twinkle, so a changed time scale leaves the lights' pace alone.
 */
#include "scenes/cabinet_lights.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "pieces/collector.hpp"

namespace cp {

namespace {
constexpr Color kBulbColours[] = {rgb(1.0f, 0.78f, 0.25f), rgb(1.0f, 0.3f, 0.35f), rgb(0.35f, 0.9f, 1.0f)};
constexpr float kBulbSpacing = 0.42f;
constexpr float kBulbSize = 0.15f;
}  // namespace

// The bulbs must be in the list before this runs: update() stops at the shorter of the two lists.
// The built colours are copied because update() overwrites the renderers' own, and a flash would
// otherwise never fade back.
void CabinetLights::start() {
    for (MeshRenderer* b : bulbs) colours_.push_back(b->color);
    // Chained after whoever listens already, whichever starts first.
    for (CoinCollectorScript* collector : scene().findComponents<CoinCollectorScript>()) {
        auto previous = collector->onCredit;
        collector->onCredit = [this, previous](const Credit& credit) {
            if (previous) previous(credit);
            chaseUntil_ = time().unscaledTime + kChaseSeconds;
        };
    }
}

void CabinetLights::update() {
    const double t = time().unscaledTime;
    const int blasts = hub ? hub->effects.explosions : 0;
    // The count starts at -1, so blasts from before the first update do not flash.
    if (seenBlasts_ >= 0 && blasts != seenBlasts_) flashUntil_ = t + kFlashSeconds;
    seenBlasts_ = blasts;
    const float flash = flashing() ? static_cast<float>((flashUntil_ - t) / kFlashSeconds) : 0.0f;
    // The chase runs along the row, one bulb in three lit at a time.
    const int head = static_cast<int>(t * 14.0);
    for (std::size_t i = 0; i < bulbs.size() && i < colours_.size(); ++i) {
        const auto k = static_cast<float>(i);
        float glow = 0.35f + 0.15f * static_cast<float>(std::sin(t * 1.7 + k * 1.3));
        // With head at 14, bulbs 2, 5 and 8 are lit; at 15 it is 3, 6 and 9.
        if (chasing()) glow = (head - static_cast<int>(i)) % 3 == 0 ? 1.0f : 0.2f;
        Color c = colours_[i];
        if (flash > 0) {
            glow = std::max(glow, flash);
            c = {c.r + (1 - c.r) * flash, c.g + (1 - c.g) * flash, c.b + (1 - c.b) * flash, 1};
        }
        bulbs[i]->emissive = glow;
        bulbs[i]->color = c;
        bulbs[i]->detail = c;
    }
}

CabinetLights& buildCabinetLights(Scene& scene, GameObject& rim, float length, GameManagerScript& hub) {
    GameObject& row = scene.createObject("CabinetLights", &rim);
    auto& lights = row.addComponent<CabinetLights>();
    lights.hub = &hub;
    const int count = std::max(2, static_cast<int>(length / kBulbSpacing));
    for (int i = 0; i < count; ++i) {
        GameObject& bulb = scene.createObject("Bulb" + std::to_string(i + 1), &row);
        // Bulbs sit in the middle of equal cells: a length of 4 gives 9 bulbs, the first at about
        // -1.78.
        const float z = (static_cast<float>(i) + 0.5f) / static_cast<float>(count) * length - length * 0.5f;
        bulb.setLocalPosition({0.08f, 0.05f, z});
        // A flat disc facing the camera reads as a round bulb at a tenth of a sphere's triangles.
        bulb.setLocalRotation(Quat::axisAngle({0, 0, 1}, 90));
        auto& r = bulb.addComponent<MeshRenderer>();
        r.mesh = MeshKind::Coin;
        r.size = {kBulbSize, kBulbSize * 0.4f, kBulbSize};
        r.color = kBulbColours[static_cast<std::size_t>(i) % std::size(kBulbColours)];
        r.detail = r.color;
        r.emissive = 0.4f;
        r.castsShadow = false;
        lights.bulbs.push_back(&r);
    }
    return lights;
}

}  // namespace cp
