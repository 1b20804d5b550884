#pragma once
// What is won stays in sight for a while: every credited coin slides down the tray and comes to rest
// in a small pile at its low end, which thins out again over time. The pile is decoration only: its
// coins have no body, are never saved or paid, and there are at most kCap of them.

#include <cstddef>
#include <deque>

#include "pieces/collector.hpp"
#include "platform/scene.hpp"

namespace cp {

class TrayPile : public Component {
  public:
    /// Coins the pile shows at most; a new one takes the place of the oldest.
    static constexpr std::size_t kCap = 24;
    /// Seconds of game time a coin lies in the pile before it fades away.
    static constexpr float kRestSeconds = 20.0f;
    static constexpr float kSlideSeconds = 0.55f;
    static constexpr float kFadeSeconds = 0.8f;

    /// The tray's length along its slope and its width, in its own units.
    float length = 2;
    float width = 4;
    /// Height of the tray's top face over its centre.
    float surface = 0.15f;

    void start() override;
    void update() override;
    /// Adds a credited coin to the pile: it slides from where it was credited to its resting place.
    void add(const Credit& credit);

    std::size_t size() const { return coins_.size(); }
    /// Where the n-th coin of the pile rests, in the tray's frame: rows across the low end, a layer
    /// on top of the last once a layer is full.
    Vec3 spot(std::size_t n) const;

  private:
    struct Resting {
        ObjectId id;
        Vec3 from, to;  // in the tray's own frame
        float spin = 0;
        double bornAt = 0;
    };
    void removeOldest();

    std::deque<Resting> coins_;
    std::size_t added_ = 0;
};

}  // namespace cp
