#include "scenes/tray_pile.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/renderable.hpp"
#include "scenes/catalogue.hpp"

namespace cp {

namespace {
// How far a coin is tipped as it lands in the tray, before it settles flat.
constexpr float kTumbleDegrees = 35.0f;
}  // namespace

void TrayPile::start() {
    // Chained after whoever listens already (the payout numbers), whichever starts first.
    for (CoinCollectorScript* collector : gameObject().getComponents<CoinCollectorScript>()) {
        auto previous = collector->onCredit;
        collector->onCredit = [this, previous](const Credit& credit) {
            if (previous) previous(credit);
            add(credit);
        };
    }
}

Vec3 TrayPile::spot(std::size_t n) const {
    // Rows of coins across the tray at its low end, two rows deep, a little jumbled; the next layer
    // sits on the gaps of the one below, up to where it would rise over the rim. Coins that the
    // jumble lets overlap are lifted apart a little: two flat faces at one height flicker where they
    // cross.
    const float across = kCoinDiameter * 1.02f;
    const int perRow = std::max(1, static_cast<int>((width - kCoinDiameter) / across));
    const int perLayer = perRow * 2;
    const int layer = static_cast<int>(n / static_cast<std::size_t>(perLayer)) % 3;
    const int inLayer = static_cast<int>(n % static_cast<std::size_t>(perLayer));
    const int row = inLayer / perRow, column = inLayer % perRow;
    // Filled from the middle out, so a small pile gathers in the centre.
    const int fromMiddle = (column % 2 == 0 ? 1 : -1) * ((column + 1) / 2);
    const float jitter = std::sin(static_cast<float>(n) * 12.9898f) * 0.08f;
    const float x = length * 0.5f - kCoinDiameter * (0.6f + 1.02f * static_cast<float>(row)) -
                    0.3f * static_cast<float>(layer) + jitter;
    const float z =
        (static_cast<float>(fromMiddle) + 0.5f * static_cast<float>(layer % 2)) * across + jitter * 0.7f;
    const float lift = kCoinThickness * 0.08f * static_cast<float>(((row + fromMiddle) % 2 + 2) % 2);
    const float y = surface + kCoinThickness * (0.5f + 0.9f * static_cast<float>(layer)) + lift;
    return {x, y, std::clamp(z, -width * 0.5f + kCoinDiameter * 0.5f, width * 0.5f - kCoinDiameter * 0.5f)};
}

void TrayPile::add(const Credit& credit) {
    // Prizes have pages of their own; the pile is for coins.
    if (credit.prize) return;
    if (coins_.size() >= kCap) removeOldest();
    GameObject& coin = scene().createObject("TrayCoin", &gameObject());
    const Vec3 from = gameObject().rotation().conjugate() * (credit.position - gameObject().position());
    const Vec3 to = spot(added_++);
    coin.setLocalPosition(from);
    auto& look = coin.addComponent<MeshRenderer>();
    look.mesh = MeshKind::Coin;
    look.size = {kCoinDiameter, kCoinThickness, kCoinDiameter};
    look.color = credit.color;
    look.detail = credit.detail;
    look.mark = credit.mark;
    look.metallic = 1;
    const float spin = std::fmod(static_cast<float>(added_) * 137.5f, 360.0f);
    coins_.push_back({coin.id(), from, to, spin, time().time});
}

void TrayPile::removeOldest() {
    if (GameObject* o = scene().get(coins_.front().id)) scene().destroy(*o);
    coins_.pop_front();
}

void TrayPile::update() {
    const double now = time().time;
    while (!coins_.empty() && now - coins_.front().bornAt > kRestSeconds + kFadeSeconds) removeOldest();
    for (const Resting& r : coins_) {
        GameObject* o = scene().get(r.id);
        if (!o) continue;
        const float age = static_cast<float>(now - r.bornAt);
        // Slides down with a little ease at the end, turning flat onto the tray.
        const float t = std::clamp(age / kSlideSeconds, 0.0f, 1.0f);
        const float ease = 1.0f - (1.0f - t) * (1.0f - t);
        o->setLocalPosition(r.from + (r.to - r.from) * ease);
        const Quat flat = Quat::axisAngle({0, 1, 0}, r.spin);
        o->setLocalRotation(Quat::axisAngle({1, 0, 0}, kTumbleDegrees * (1.0f - ease)) * flat);
        // Then lies a while and sinks away.
        const float fade = std::clamp((age - kRestSeconds) / kFadeSeconds, 0.0f, 1.0f);
        if (fade > 0) o->setLocalPosition(r.to - Vec3{0, kCoinThickness * 1.2f * fade, 0});
    }
}

}  // namespace cp
