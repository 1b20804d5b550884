#include "render/view_scale.hpp"

#include <algorithm>
#include <cmath>

namespace cp {

float viewScaleFloor(int width, int height) {
    const int shorter = std::max(std::min(width, height), 1);
    return std::clamp(540.0f / static_cast<float>(shorter), kLowestViewScale, 1.0f);
}

ViewScaleGovernor::ViewScaleGovernor(const Settings& settings) : settings_(settings) {
    settings_.floor = std::clamp(settings_.floor, 0.1f, 1.0f);
    // Staying below 1 guarantees that the area shrinks on each pass of the loop below.
    settings_.areaStep = std::clamp(settings_.areaStep, 0.3f, 0.98f);
    settings_.window = std::clamp(settings_.window, 1, kMaxWindow);
    settings_.settleFrames = std::max(settings_.settleFrames, 0);
    settings_.upFrames = std::max(settings_.upFrames, settings_.window);
    settings_.maxUpFrames = std::max(settings_.maxUpFrames, settings_.upFrames);
    // Area steps from 1 down; the last level is the floor itself.
    const double floorArea = static_cast<double>(settings_.floor) * settings_.floor;
    double a = 1;
    levels_ = 0;
    // One slot is kept for the floor. The small margin avoids a level almost equal to it, and a
    // floor of 1 leaves a single level.
    while (levels_ < kMaxLevels - 1 && a > floorArea * 1.0001) {
        areas_[static_cast<std::size_t>(levels_)] = a;
        scales_[static_cast<std::size_t>(levels_)] = static_cast<float>(std::sqrt(a));
        ++levels_;
        a *= settings_.areaStep;
    }
    areas_[static_cast<std::size_t>(levels_)] = floorArea;
    scales_[static_cast<std::size_t>(levels_)] = settings_.floor;
    ++levels_;
    reset();
}

void ViewScaleGovernor::reset() {
    level_ = 0;
    haveMeasure_.fill(false);
    recentCount_ = recentNext_ = 0;
    framesAtLevel_ = headroomFrames_ = 0;
    upFramesNeeded_ = settings_.upFrames;
    framesSinceUp_ = -1;
    upTo_ = -1;
    upFromCost_ = 0;
    undoneFrom_.fill(0);
    noGainBelow_ = downFrom_ = -1;
    noGainCost_ = downFromCost_ = 0;
    changes_ = 0;
    lastMedian_ = 0;
}

double ViewScaleGovernor::windowMedian() const {
    // Works on a copy, since nth_element reorders its input and recent_ is a ring whose order
    // matters. The count must be at least 1.
    std::array<double, kMaxWindow> sorted = recent_;
    const auto n = static_cast<std::size_t>(recentCount_);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n / 2),
                     sorted.begin() + static_cast<std::ptrdiff_t>(n));
    return sorted[n / 2];
}

double ViewScaleGovernor::fixedShare(double cost) const {
    // Least squares of cost over area through the latest median of each level measured.
    double n = 0, sa = 0, sc = 0, saa = 0, sac = 0;
    for (int l = 0; l < levels_; ++l) {
        if (!haveMeasure_[static_cast<std::size_t>(l)]) continue;
        const double a = area(l), c = measured_[static_cast<std::size_t>(l)];
        n += 1, sa += a, sc += c, saa += a * a, sac += a * c;
    }
    const double spread = n * saa - sa * sa;
    // One level cannot define a line, so the whole cost is taken to scale with area.
    if (n < 2 || spread <= 1e-9) return 0;
    const double perArea = (n * sac - sa * sc) / spread;
    const double fixed = (sc - perArea * sa) / n;
    // A cost that does not grow with the area is noise or a CPU limit: trust no fixed part then.
    if (perArea <= 0 || cost <= 0) return 0;
    const double share = std::clamp(fixed, 0.0, cost) / cost;
    // The cap keeps at least a tenth of the cost scaling, so a smaller area is always predicted
    // cheaper.
    return std::min(share, 0.9);
}

// With 10 ms measured at area 1 and 6 ms at 0.5, the fit gives 2 ms fixed and a share of 0.2, so
// going from 1 to 0.5 predicts 10 * (0.2 + 0.8 * 0.5) = 6 ms.
double ViewScaleGovernor::predict(double cost, int fromLevel, int toLevel) const {
    const double from = area(fromLevel), to = area(toLevel);
    const double share = fixedShare(cost);
    return cost * (share + (1 - share) * to / from);
}

void ViewScaleGovernor::moveTo(int level) {
    level = std::clamp(level, 0, levels_ - 1);
    if (level == level_) return;
    if (level < level_) {
        framesSinceUp_ = 0;
        upTo_ = level;
        upFromCost_ = lastMedian_;
    } else if (framesSinceUp_ >= 0 && framesSinceUp_ < settings_.undoFrames && level_ == upTo_) {
        // The step up did not hold: not again at this load, and any step up waits longer.
        undoneFrom_[static_cast<std::size_t>(upTo_)] = upFromCost_;
        upFramesNeeded_ = std::min(upFramesNeeded_ * 2, settings_.maxUpFrames);
        framesSinceUp_ = -1;
    }
    // A step down remembers where it came from and what frames cost there, to be judged by.
    downFrom_ = level > level_ ? level_ : -1;
    downFromCost_ = lastMedian_;
    level_ = level;
    ++changes_;
    recentCount_ = recentNext_ = 0;
    framesAtLevel_ = headroomFrames_ = 0;
}

float ViewScaleGovernor::addFrame(double costSeconds) {
    if (framesSinceUp_ >= 0 && ++framesSinceUp_ == settings_.undoFrames && upTo_ == level_)
        undoneFrom_[static_cast<std::size_t>(level_)] = 0;  // it held
    ++framesAtLevel_;
    if (framesAtLevel_ <= settings_.settleFrames || !std::isfinite(costSeconds) || costSeconds < 0)
        return scale();
    recent_[static_cast<std::size_t>(recentNext_)] = costSeconds;
    recentNext_ = (recentNext_ + 1) % settings_.window;
    recentCount_ = std::min(recentCount_ + 1, settings_.window);
    if (recentCount_ < settings_.window) return scale();

    const double median = windowMedian();
    lastMedian_ = median;
    measured_[static_cast<std::size_t>(level_)] = median;
    haveMeasure_[static_cast<std::size_t>(level_)] = true;

    if (median > settings_.budget) {
        headroomFrames_ = 0;
        if (downFrom_ >= 0 && downFrom_ < level_ && median > downFromCost_ * (1.0 - settings_.minSaving)) {
            // The last step down bought no measurable time: the sharper picture costs the same, so back
            // to it, and no lower again until the frames there cost clearly more than now.
            noGainBelow_ = downFrom_;
            noGainCost_ = downFromCost_;
            moveTo(downFrom_);
            return scale();
        }
        if (level_ == noGainBelow_ && median < noGainCost_ * (1.0 + settings_.retryGrowth)) return scale();
        if (level_ == levels_ - 1) return scale();
        // The highest scale predicted to fit, one step down at least.
        int to = level_ + 1;
        while (to < levels_ - 1 && predict(median, level_, to) > settings_.budget * settings_.downTarget)
            ++to;
        moveTo(to);
        return scale();
    }
    const double undone = level_ > 0 ? undoneFrom_[static_cast<std::size_t>(level_ - 1)] : 0;
    if (level_ > 0 && predict(median, level_, level_ - 1) <= settings_.budget * settings_.upHeadroom &&
        (undone <= 0 || median < undone * settings_.retryShare)) {
        if (++headroomFrames_ >= upFramesNeeded_) moveTo(level_ - 1);
    } else {
        headroomFrames_ = 0;
    }
    return scale();
}

}  // namespace cp
