#pragma once
// Picks the scale the 3D view is drawn at from what frames cost, so a machine that cannot fill the
// window at the frame rate draws fewer 3D pixels instead of dropping frames. Pure logic: it sees
// only the cost of each frame, in seconds, and hands back the scale for the next one.
//
// A frame costs about fixed + perPixel × area, where area is the fraction of the window's pixels the
// 3D view draws (the scale squared). The governor steps the area in fixed steps between 1 and its
// floor, and:
// - goes down when the median of a window of frames is over the budget (a single spike, a save or a
//   load, does not move the median), as far as the model says is needed;
// - goes up one step only after a sustained spell in which the model, fitted from the costs it
//   measured at different scales, predicts the higher scale stays well under the budget;
// - takes a step down back when it saved no measurable time, and does not try it again until the
//   frames cost clearly more;
// - when a step up had to be undone, tries that scale again only once the frames at the scale below
//   cost a fifth less than they did then (the scene got lighter), and waits twice as long before any
//   step up, so it cannot oscillate.

#include <array>

namespace cp {

/// Below three quarters of the window the view looks soft (symbols and rims blur in screenshots).
inline constexpr float kLowestViewScale = 0.75f;

/// The lowest scale the governor may draw a `width` × `height` window's 3D view at: never fewer pixels
/// than a view 540 pixels wide along the shorter side (below that the pile looks soft, compared in
/// screenshots), never below kLowestViewScale, and 1 for windows that small already.
float viewScaleFloor(int width, int height);

class ViewScaleGovernor {
  public:
    struct Settings {
        /// What a frame may cost: one frame at 60 per second.
        double budget = 1.0 / 60.0;
        /// The smallest scale it goes to; viewScaleFloor() gives the window's. A fixed --view-scale
        /// may still go lower.
        float floor = 0.75f;
        /// Each step multiplies the drawn area by this.
        float areaStep = 0.85f;
        /// Frames whose median is judged.
        int window = 30;
        /// Frames ignored after a change: the target is remade and the measures lag a frame or two.
        int settleFrames = 6;
        /// A step down aims the predicted cost at this share of the budget.
        double downTarget = 0.9;
        /// A step up needs the predicted cost at the higher scale under this share of the budget...
        double upHeadroom = 0.85;
        /// ...for this many frames in a row (doubling each time a step up was undone, up to the last).
        int upFrames = 120;
        int maxUpFrames = 3600;
        /// A step down within this many frames of a step up undoes it.
        int undoFrames = 600;
        /// A scale whose step up was undone is tried again below this share of the cost it was tried at.
        double retryShare = 0.8;
        /// A step down must save this share of the frame, measured, or it is taken back: on a machine
        /// whose frame does not follow the pixels (1,000 pieces at 540 x 960 on llvmpipe: 17.99 ms at 1
        /// against 17.37 at 0.75) a smaller view only blurs.
        double minSaving = 0.05;
        /// ...and is not tried again until the frame at the scale it came back to costs this share more.
        double retryGrowth = 0.2;
    };

    ViewScaleGovernor() : ViewScaleGovernor(Settings{}) {}
    explicit ViewScaleGovernor(const Settings& settings);

    /// Takes what the last frame cost, drawn at scale(); returns the scale for the next frame.
    float addFrame(double costSeconds);

    float scale() const { return scales_[static_cast<std::size_t>(level_)]; }
    float floor() const { return settings_.floor; }
    /// How many times the scale changed.
    int changes() const { return changes_; }
    /// Frames since the scale last changed (or since the start).
    int framesAtScale() const { return framesAtLevel_; }

  private:
    static constexpr int kMaxLevels = 16;
    static constexpr int kMaxWindow = 120;

    /// Starts over at scale 1 with nothing measured.
    void reset();
    double windowMedian() const;
    /// Share of the cost that does not grow with the area, from the costs measured at two or more
    /// scales; 0 (everything grows with the area, the careful guess) until then.
    double fixedShare(double cost) const;
    double predict(double cost, int fromLevel, int toLevel) const;
    void moveTo(int level);
    double area(int level) const { return areas_[static_cast<std::size_t>(level)]; }

    Settings settings_;
    std::array<float, kMaxLevels> scales_{};
    std::array<double, kMaxLevels> areas_{};
    int levels_ = 1;
    int level_ = 0;
    // The latest median measured at each level.
    std::array<double, kMaxLevels> measured_{};
    std::array<bool, kMaxLevels> haveMeasure_{};
    std::array<double, kMaxWindow> recent_{};
    int recentCount_ = 0, recentNext_ = 0;
    int framesAtLevel_ = 0;
    int headroomFrames_ = 0;
    int upFramesNeeded_ = 0;
    int framesSinceUp_ = -1;
    // The last step up: to which level, from what cost; and for each level whose step up was undone,
    // the cost below it at the time (0 for none).
    int upTo_ = -1;
    double upFromCost_ = 0;
    std::array<double, kMaxLevels> undoneFrom_{};
    // The level a step down from which saved nothing, and what a frame cost there then.
    int noGainBelow_ = -1;
    double noGainCost_ = 0;
    // The level the last step down left, and the median cost there; -1 after a step up.
    int downFrom_ = -1;
    double downFromCost_ = 0;
    int changes_ = 0;
    double lastMedian_ = 0;
};

}  // namespace cp
