#include "platform/physics_coins.hpp"
#include "platform/physics_coin_shape.hpp"
#include "platform/physics_lanes.hpp"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cp {

namespace {

constexpr int kMaxFacePoints = 8;

// Half the extent of a round cylinder along the unit direction n: its core's (an axis of half
// height h, a disc of radius r) plus the rounded skin.
float halfExtentAlong(const btVector3& axis, float r, float h, float margin, const btVector3& n) {
    float c = std::fabs(axis.dot(n));
    return h * c + r * std::sqrt(std::max(0.0f, 1 - c * c)) + margin;
}

struct RoundCylinder {
    btVector3 centre, axis;
    float r, h, margin;

    RoundCylinder(const btCylinderShape& s, const btTransform& t)
        : centre(t.getOrigin()), axis(t.getBasis().getColumn(1)) {
        btVector3 core = s.getHalfExtentsWithoutMargin();
        r = core.x();
        h = core.y();
        margin = s.getMargin();
    }
    float extent(const btVector3& n) const { return halfExtentAlong(axis, r, h, margin, n); }
};

// The distance below which the dispatcher's manifolds keep points, as it computes it for a pair.
float breakingThreshold(const btCollisionShape& a, const btCollisionShape& b) {
    return std::min(a.getContactBreakingThreshold(gContactBreakingThreshold),
                    b.getContactBreakingThreshold(gContactBreakingThreshold));
}

// Finds face contacts itself and leaves rims and sides to Bullet's convex algorithm, which is made
// only once the pair comes near: most broadphase pairs in a pile never touch. The pair's manifold
// too is made on first contact, and both routines add to it, so warm starting carries across.
class CoinPairAlgorithm : public btCollisionAlgorithm {
  public:
    CoinPairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const CoinRoutines& routine)
        : btCollisionAlgorithm(ci), routine_(routine) {}

    ~CoinPairAlgorithm() override {
        if (inner_) {
            inner_->~btCollisionAlgorithm();
            m_dispatcher->freeCollisionAlgorithm(inner_);
        }
        if (manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo& info, btManifoldResult* out) override {
        const btCollisionShape& a = *w0->getCollisionShape();
        const btCollisionShape& b = *w1->getCollisionShape();
        const btTransform& ta = w0->getWorldTransform();
        const btTransform& tb = w1->getWorldTransform();
        float threshold = manifold_ ? manifoldThreshold_ : thresholdFor(a, b);
        // A little over the threshold: the bound is exact only along its axes.
        float cutoff = threshold * 1.05f + 1e-5f;
        float bound = routine_.bound(a, ta, b, tb, cutoff);
        if (bound > cutoff) {
            // What Bullet's algorithm does when it finds no point: keep the points still in reach.
            if (manifold_ && manifold_->getNumContacts() > 0)
                manifold_->refreshContactPoints(manifold_->getBody0()->getWorldTransform(),
                                                manifold_->getBody1()->getWorldTransform());
            return;
        }
        if (!manifold_) {
            manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
            // Fixed for the manifold's life, and out of line in Bullet.
            manifoldThreshold_ = manifold_->getContactBreakingThreshold();
        }
        out->setPersistentManifold(manifold_);
        CoinPoint points[kMaxFacePoints];
        int n = routine_.contact(a, ta, b, tb, bound, manifoldThreshold_, points);
        if (n >= 0) {
            for (int i = 0; i < n; ++i)
                out->addContactPoint(points[i].normalOnB, points[i].pointOnB, points[i].depth);
        } else {
            if (!inner_) {
                btCollisionAlgorithmConstructionInfo ci;
                ci.m_dispatcher1 = m_dispatcher;
                ci.m_manifold = manifold_;
                inner_ = routine_.fallback->CreateCollisionAlgorithm(ci, w0, w1);
            }
            inner_->processCollision(w0, w1, info, out);
        }
        // Bullet's algorithm leaves a manifold it does not own as it is.
        out->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject* b0, btCollisionObject* b1, const btDispatcherInfo& info,
                                   btManifoldResult* out) override {
        return inner_ ? inner_->calculateTimeOfImpact(b0, b1, info, out) : btScalar(1);
    }

    void getAllContactManifolds(btManifoldArray& array) override {
        if (manifold_) array.push_back(manifold_);
    }

  private:
    // Until the pair has a manifold, the threshold a new one would get. Asked of the shapes, it
    // goes through their bounding spheres and AABBs: kept while the shapes and the default stay.
    float thresholdFor(const btCollisionShape& a, const btCollisionShape& b) {
        if (&a != thresholdShapes_[0] || &b != thresholdShapes_[1] ||
            gContactBreakingThreshold != thresholdDefault_) {
            thresholdShapes_[0] = &a;
            thresholdShapes_[1] = &b;
            thresholdDefault_ = gContactBreakingThreshold;
            threshold_ = breakingThreshold(a, b);
        }
        return threshold_;
    }

    CoinRoutines routine_;
    btCollisionAlgorithm* inner_ = nullptr;
    btPersistentManifold* manifold_ = nullptr;
    float manifoldThreshold_ = 0;
    const btCollisionShape* thresholdShapes_[2] = {nullptr, nullptr};
    float thresholdDefault_ = 0;
    float threshold_ = 0;
};

}  // namespace

void CoinShape::getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const {
    btVector3 core = getHalfExtentsWithoutMargin();
    btVector3 axis = t.getBasis().getColumn(1);
    btVector3 half;
    for (int i = 0; i < 3; ++i) {
        btVector3 n(0, 0, 0);
        n[i] = 1;
        half[i] = halfExtentAlong(axis, core.x(), core.y(), getMargin(), n);
    }
    lo = t.getOrigin() - half;
    hi = t.getOrigin() + half;
}

namespace {

// Below this sine of the angle between two faces they count as flat on each other: the points
// are taken along directions fixed in the first body's frame, so that a coin trembling about flat
// gives the same points step after step and the manifold keeps their impulses. Above it the rim's
// lowest point leads, and the tilt's direction is steady enough to follow.
constexpr float kFlatSine = 0.1f;
// Above this cosine of the angle between a coin's axis and a face's normal the coin lies on it.
constexpr float kLyingCosine = 0.98f;

// Two rim directions in the plane of normal n from a body's x axis (its z axis if x is along n).
void frameIn(const btMatrix3x3& basis, const btVector3& n, btVector3& e0, btVector3& e1) {
    btVector3 x = basis.getColumn(0);
    x -= n * n.dot(x);
    if (x.length2() < 1e-4f) {
        x = basis.getColumn(2);
        x -= n * n.dot(x);
    }
    e0 = x.normalized();
    e1 = n.cross(e0);
}

// The rim of the incident coin's facing side against a flat face of outward normal n through
// `plane`; `inside` says whether a point on the face's plane is on its flat part. Returns false
// when the lowest point of a tilted rim is beyond the flat: it meets a rounded edge.
// `emit` is a template, not a std::function: its captures would cost an allocation a pair a step.
template <typename Inside, typename Emit>
bool rimOnFace(const RoundCylinder& inc, const btMatrix3x3& frame, const btVector3& n, const btVector3& plane,
               Inside inside, float reach, btVector3& faceCentre, btVector3& f, Emit&& emit) {
    f = inc.axis.dot(n) > 0 ? -inc.axis : inc.axis;
    faceCentre = inc.centre + f * inc.h;
    btVector3 slope = n - f * f.dot(n);
    bool flat = slope.length() < kFlatSine;
    btVector3 e0, e1;
    if (flat) {
        frameIn(frame, f, e0, e1);
    } else {
        e0 = -slope.normalized();
        e1 = f.cross(e0);
    }
    const btVector3 rim[4] = {e0, e1, -e0, -e1};
    for (int i = 0; i < 4; ++i) {
        btVector3 p = faceCentre + rim[i] * inc.r - n * inc.margin;
        float depth = (p - plane).dot(n);
        btVector3 onFace = p - n * depth;
        if (!inside(onFace)) {
            if (i == 0 && !flat) return false;
            continue;
        }
        if (depth <= reach) emit(p, onFace, depth);
    }
    return true;
}

// The point of the overlap of two discs in one plane (centres c1, c2, radii r1, r2) furthest
// along d; false when they do not overlap.
bool lensSupport(const btVector3& n, const btVector3& c1, float r1, const btVector3& c2, float r2,
                 const btVector3& d, btVector3& out) {
    btVector3 o = c2 - c1;
    float dist = o.length();
    if (dist >= r1 + r2) return false;
    bool firstLower = c1.dot(d) + r1 <= c2.dot(d) + r2;
    btVector3 p = firstLower ? c1 + d * r1 : c2 + d * r2;
    const btVector3& other = firstLower ? c2 : c1;
    float otherR = firstLower ? r2 : r1;
    if ((p - other).length2() <= otherR * otherR * 1.0001f || dist < std::fabs(r1 - r2) + 1e-6f) {
        out = p;
        return true;
    }
    // Beyond the other disc: the extreme is a corner where the circles cross.
    float along = (r1 * r1 - r2 * r2 + dist * dist) / (2 * dist);
    float across = std::sqrt(std::max(0.0f, r1 * r1 - along * along));
    btVector3 e = o / dist;
    btVector3 side = n.cross(e);
    btVector3 k1 = c1 + e * along + side * across, k2 = c1 + e * along - side * across;
    out = k1.dot(d) >= k2.dot(d) ? k1 : k2;
    return true;
}

// The contact of the incident coin's facing side with the reference coin's flat face, whose
// outward normal n points to the incident coin. `frame` is the first body's.
int faceOn(const RoundCylinder& ref, const RoundCylinder& inc, const btVector3& n, bool refIsA, float reach,
           const btMatrix3x3& frame, CoinPoint* out) {
    int count = 0;
    auto emit = [&](const btVector3& onInc, const btVector3& onRef, float depth) {
        // Bullet's point is on the second shape, its normal pointing to the first.
        out[count++] = refIsA ? CoinPoint{-n, onInc, depth} : CoinPoint{n, onRef, depth};
    };
    btVector3 plane = ref.centre + n * (ref.h + ref.margin);
    btVector3 f = inc.axis.dot(n) > 0 ? -inc.axis : inc.axis;
    btVector3 faceCentre = inc.centre + f * inc.h;
    btVector3 incFace = faceCentre + f * inc.margin;
    // The incident face's plane above a point q of the reference face, along n.
    auto under = [&](const btVector3& q, float& t) {
        t = (incFace - q).dot(f) / n.dot(f);
        return q + n * t;
    };
    if ((n - f * f.dot(n)).length() < kFlatSine) {
        // Flat on each other: the extremes of the overlap of the two discs, seen along n, in four
        // directions of the first body's frame.
        btVector3 e0, e1;
        frameIn(frame, n, e0, e1);
        btVector3 incOnPlane = faceCentre - n * (faceCentre - plane).dot(n);
        const btVector3 dirs[4] = {e0, e1, -e0, -e1};
        for (const btVector3& d : dirs) {
            btVector3 q;
            if (!lensSupport(n, plane, ref.r, incOnPlane, inc.r, d, q)) return -1;
            bool seen = false;
            for (int k = 0; k < count; ++k) {
                const btVector3& prev = out[k].pointOnB;
                btVector3 prevOnRef = refIsA ? prev - n * out[k].depth : prev;
                seen = seen || (prevOnRef - q).length2() < 1e-6f;
            }
            if (seen) continue;
            float t;
            btVector3 p = under(q, t);
            if (t <= reach) emit(p, q, t);
        }
        return count;
    }
    auto onDisc = [&](const btVector3& p) { return (p - plane).length2() <= ref.r * ref.r; };
    btVector3 rimFace, rimF;
    if (!rimOnFace(inc, frame, n, plane, onDisc, reach, rimFace, rimF, emit)) return -1;
    if (f.dot(n) < -kLyingCosine) {
        // Faces nearly parallel: the reference's rim under the incident face holds it too.
        btVector3 g0, g1;
        frameIn(frame, n, g0, g1);
        const btVector3 refRim[4] = {g0, g1, -g0, -g1};
        for (const btVector3& g : refRim) {
            btVector3 q = plane + g * ref.r;
            float t;
            btVector3 p = under(q, t);
            btVector3 lateral = p - incFace;
            lateral -= f * lateral.dot(f);
            if (lateral.length2() > inc.r * inc.r || t > reach) continue;
            emit(p, q, t);
        }
        if (count == 0) return -1;
    }
    return count;
}

// Above this cosine of the angle between two coins' axes (15 degrees) sides that meet touch along
// a stretch of line, not at one point: both its ends are held.
constexpr float kParallelCosine = 0.966f;

// The point of a coin's core (its cylinder without the skin) nearest to x. The projections run it
// dozens of times a pair: in lanes, with Bullet's bits, and kept in registers from call to call.
inline lanes::V nearestOnCore(const RoundCylinder& c, lanes::V x) {
    using namespace lanes;
    const V axis = vec(c.axis), centre = vec(c.centre);
    const V v = x - centre;
    const float t = dot(v, axis);
    V w = v - axis * t;
    const float len = btSqrt(dot(w, w));
    if (len > c.r) w = w * (c.r / len);
    return centre + axis * std::clamp(t, -c.h, c.h) + w;
}

// Rims or sides at an angle: the one point where the cores come nearest, found by alternating
// projections while the cores are apart (the skins overlap less than their thickness). The
// projections crawl where rims run nearly alongside each other, so the answer is taken only once
// the cores' separation along its normal proves it within a tenth of a millimetre. Returns -1
// otherwise, or when the cores meet: GJK's and EPA's to find.
int nearestCores(const RoundCylinder& a, const RoundCylinder& b, float reach, CoinPoint* out) {
    using namespace lanes;
    V onB = nearestOnCore(b, vec(a.centre)), onA = nearestOnCore(a, onB);
    constexpr int kRounds = 16;
    constexpr float kExact = 1e-4f;
    auto coreExtent = [](const RoundCylinder& c, const btVector3& n) { return c.extent(n) - c.margin; };
    for (int i = 0; i < kRounds; ++i) {
        onB = nearestOnCore(b, onA);
        onA = nearestOnCore(a, onB);
        btVector3 gap;
        put(gap, onA - onB);
        float dist = gap.length();
        if (dist < 1e-4f) return -1;
        btVector3 n = gap / dist;
        float apart = n.dot(a.centre - b.centre) - coreExtent(a, n) - coreExtent(b, n);
        if (dist - apart > kExact) continue;
        float depth = dist - a.margin - b.margin;
        if (depth > reach) return 0;
        // Bullet's point is on the second shape, its normal pointing to the first.
        btVector3 pointB;
        put(pointB, onB);
        out[0] = CoinPoint{n, pointB + n * b.margin, depth};
        return 1;
    }
    return -1;
}

// The side of the incident coin against the reference coin's side, axes nearly parallel: the ends
// of the stretch of the incident side's nearest line that lies beside the reference's flat side, so
// that the pair cannot roll over one point. `s` is the reference side's outward normal toward the
// incident coin. Returns -1 when that stretch is empty (the rounded edges meet) or the cores meet.
int sideOn(const RoundCylinder& ref, const RoundCylinder& inc, const btVector3& s, bool refIsA, float reach,
           CoinPoint* out) {
    btVector3 u = -s + inc.axis * inc.axis.dot(s);
    float len = u.length();
    if (len < 1e-6f) return -1;
    u /= len;
    // The incident side's nearest line, inc.centre + u r + axis t, beside the reference's flat side.
    btVector3 foot = inc.centre + u * inc.r;
    float k = inc.axis.dot(ref.axis);
    float h0 = (foot - ref.centre).dot(ref.axis);
    float t0 = (-ref.h - h0) / k, t1 = (ref.h - h0) / k;
    if (t0 > t1) std::swap(t0, t1);
    t0 = std::max(t0, -inc.h);
    t1 = std::min(t1, inc.h);
    if (t0 > t1) return -1;
    const btVector3 ends[2] = {foot + inc.axis * t0, foot + inc.axis * t1};
    float skin = ref.margin + inc.margin;
    int count = 0;
    for (int e = 0; e < ((ends[1] - ends[0]).length2() > 1e-8f ? 2 : 1); ++e) {
        // The cores' nearest points near this end, by alternating projections: the side's line is
        // not quite the nearest where the axes are skewed a little.
        lanes::V inLanes = lanes::vec(ends[e]), refLanes = nearestOnCore(ref, inLanes);
        for (int i = 0; i < 3; ++i) {
            inLanes = nearestOnCore(inc, refLanes);
            refLanes = nearestOnCore(ref, inLanes);
        }
        btVector3 onInc, onRef;
        lanes::put(onInc, inLanes);
        lanes::put(onRef, refLanes);
        btVector3 gap = onInc - onRef;
        float dist = gap.length();
        // The cores meet: EPA's to resolve.
        if (dist < 1e-5f || gap.dot(s) <= 0) return -1;
        btVector3 n = gap / dist;  // from the reference to the incident coin
        float depth = dist - skin;
        if (depth > reach) continue;
        btVector3 pInc = onInc - n * inc.margin, pRef = onRef + n * ref.margin;
        // Bullet's point is on the second shape, its normal pointing to the first.
        out[count++] = refIsA ? CoinPoint{-n, pInc, depth} : CoinPoint{n, pRef, depth};
    }
    return count;
}

}  // namespace

int coinFaceContact(const btCylinderShape& sa, const btTransform& ta, const btCylinderShape& sb,
                    const btTransform& tb, float reach, CoinPoint* out) {
    return coinFaceContact(sa, ta, sb, tb, coinSeparationBound(sa, ta, sb, tb), reach, out);
}

int coinFaceContact(const btCylinderShape& sa, const btTransform& ta, const btCylinderShape& sb,
                    const btTransform& tb, float best, float reach, CoinPoint* out) {
    RoundCylinder a(sa, ta), b(sb, tb);
    btVector3 d = b.centre - a.centre;
    btVector3 nA = a.axis.dot(d) >= 0 ? a.axis : -a.axis;
    btVector3 nB = b.axis.dot(d) <= 0 ? b.axis : -b.axis;
    float sA = std::fabs(d.dot(nA)) - a.extent(nA) - b.extent(nA);
    float sB = std::fabs(d.dot(nB)) - a.extent(nB) - b.extent(nB);
    // Another axis that keeps them further apart (`best`): the contact is on a rim or a side.
    constexpr float kTolerance = 1e-4f;
    bool aFirst = sA >= sB;
    for (int k = 0; k < 2; ++k) {
        bool refIsA = (k == 0) == aFirst;
        float s = refIsA ? sA : sB;
        const RoundCylinder& ref = refIsA ? a : b;
        const RoundCylinder& inc = refIsA ? b : a;
        // Deeper than half a coin: EPA's way out is the safer one.
        if (s < best - kTolerance || s < -(inc.h + inc.margin)) continue;
        int n = faceOn(ref, inc, refIsA ? nA : nB, refIsA, reach, ta.getBasis(), out);
        if (n >= 0) return n;
    }
    if (best < -(a.h + a.margin)) return -1;
    // A face keeps them no further apart than another axis does: the sides meet.
    if (std::fabs(a.axis.dot(b.axis)) >= kParallelCosine && std::max(sA, sB) < best - kTolerance) {
        btVector3 mA = d - a.axis * d.dot(a.axis), mB = d - b.axis * d.dot(b.axis);
        if (mA.length2() > 1e-8f && mB.length2() > 1e-8f) {
            mA.normalize();
            mB.normalize();
            // The side that keeps them further apart is the reference; its normal points to the
            // other coin.
            float tA = d.dot(mA) - a.extent(mA) - b.extent(mA);
            float tB = d.dot(mB) - a.extent(mB) - b.extent(mB);
            int n = tA >= tB ? sideOn(a, b, mA, true, reach, out) : sideOn(b, a, -mB, false, reach, out);
            if (n >= 0) return n;
        }
    }
    return nearestCores(a, b, reach, out);
}

namespace {

struct RoundBox {
    btVector3 centre;
    btMatrix3x3 basis;
    btVector3 half;
    float margin;
    RoundBox(const btBoxShape& s, const btTransform& t)
        : centre(t.getOrigin()),
          basis(t.getBasis()),
          half(s.getHalfExtentsWithoutMargin()),
          margin(s.getMargin()) {}
    float extent(const btVector3& n) const {
        float e = margin;
        for (int i = 0; i < 3; ++i) e += half[i] * std::fabs(basis.getColumn(i).dot(n));
        return e;
    }
};

}  // namespace

float coinBoxSeparationBound(const btCylinderShape& coinShape, const btTransform& tc,
                             const btBoxShape& boxShape, const btTransform& tb, float cutoff) {
    RoundCylinder coin(coinShape, tc);
    RoundBox box(boxShape, tb);
    btVector3 d = coin.centre - box.centre;
    float best = -std::numeric_limits<float>::max();
    auto test = [&](const btVector3& n) {
        best = std::max(best, std::fabs(d.dot(n)) - coin.extent(n) - box.extent(n));
        return best > cutoff;
    };
    for (int i = 0; i < 3; ++i)
        if (test(box.basis.getColumn(i))) return best;
    if (test(coin.axis)) return best;
    float len = d.length();
    if (len > 1e-6f) test(d / len);
    return best;
}

int coinBoxFaceContact(const btCylinderShape& coinShape, const btTransform& tc, const btBoxShape& boxShape,
                       const btTransform& tb, bool coinIsA, float reach, CoinPoint* out) {
    return coinBoxFaceContact(coinShape, tc, boxShape, tb,
                              coinBoxSeparationBound(coinShape, tc, boxShape, tb), coinIsA, reach, out);
}

int coinBoxFaceContact(const btCylinderShape& coinShape, const btTransform& tc, const btBoxShape& boxShape,
                       const btTransform& tb, float bound, bool coinIsA, float reach, CoinPoint* out) {
    RoundCylinder coin(coinShape, tc);
    RoundBox box(boxShape, tb);
    btVector3 d = coin.centre - box.centre;
    // The box face that keeps them furthest apart.
    int axis = 0;
    float s = -std::numeric_limits<float>::max();
    btVector3 n;
    for (int i = 0; i < 3; ++i) {
        btVector3 a = box.basis.getColumn(i);
        float si = std::fabs(d.dot(a)) - coin.extent(a) - box.extent(a);
        if (si > s) {
            s = si;
            axis = i;
            n = d.dot(a) >= 0 ? a : -a;
        }
    }
    constexpr float kTolerance = 1e-4f;
    if (s < bound - kTolerance || s < -(coin.h + coin.margin)) return -1;
    btVector3 plane = box.centre + n * (box.half[axis] + box.margin);
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    btVector3 eu = box.basis.getColumn(u), ev = box.basis.getColumn(v);
    auto onFace = [&](const btVector3& p) {
        btVector3 r = p - plane;
        return std::fabs(r.dot(eu)) <= box.half[u] && std::fabs(r.dot(ev)) <= box.half[v];
    };
    int count = 0;
    auto emit = [&](const btVector3& onCoin, const btVector3& onBox, float depth) {
        // Bullet's point is on the second shape, its normal pointing to the first.
        out[count++] = coinIsA ? CoinPoint{n, onBox, depth} : CoinPoint{-n, onCoin, depth};
    };
    btVector3 faceCentre, f;
    if (!rimOnFace(coin, tc.getBasis(), n, plane, onFace, reach, faceCentre, f, emit)) return -1;
    // Near enough to touch, yet no rim point on the flat: off a face's edge.
    if (count == 0 && s <= reach) return -1;
    return count;
}

float coinSeparationBound(const btCylinderShape& sa, const btTransform& ta, const btCylinderShape& sb,
                          const btTransform& tb, float cutoff) {
    RoundCylinder a(sa, ta), b(sb, tb);
    btVector3 d = b.centre - a.centre;
    float best = -std::numeric_limits<float>::max();
    auto test = [&](const btVector3& n) {
        best = std::max(best, std::fabs(d.dot(n)) - a.extent(n) - b.extent(n));
        return best > cutoff;
    };
    auto testUnnormalised = [&](const btVector3& v) {
        float len = v.length();
        return len > 1e-6f && test(v / len);
    };
    if (test(a.axis) || test(b.axis) || testUnnormalised(d) || testUnnormalised(d - a.axis * d.dot(a.axis)) ||
        testUnnormalised(d - b.axis * d.dot(b.axis)))
        return best;
    btVector3 cross = a.axis.cross(b.axis);
    if (cross.length2() > 1e-6f) testUnnormalised(cross);
    return best;
}

btCollisionAlgorithm* CoinPairFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                             const btCollisionObjectWrapper*,
                                                             const btCollisionObjectWrapper*) {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CoinPairAlgorithm));
    return new (mem) CoinPairAlgorithm(ci, routines);
}

namespace {

const btCylinderShape& cylinder(const btCollisionShape& s) {
    return static_cast<const btCylinderShape&>(s);
}
const btBoxShape& box(const btCollisionShape& s) {
    return static_cast<const btBoxShape&>(s);
}

}  // namespace

void CoinAlgorithms::install(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config) {
    coinCoin.routines = {
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb,
           float cutoff) { return coinSeparationBound(cylinder(a), ta, cylinder(b), tb, cutoff); },
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb,
           float bound, float reach,
           CoinPoint* out) { return coinFaceContact(cylinder(a), ta, cylinder(b), tb, bound, reach, out); },
        config.getCollisionAlgorithmCreateFunc(CYLINDER_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE)};
    coinBox.routines = {
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb,
           float cutoff) { return coinBoxSeparationBound(cylinder(a), ta, box(b), tb, cutoff); },
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb,
           float bound, float reach, CoinPoint* out) {
            return coinBoxFaceContact(cylinder(a), ta, box(b), tb, bound, true, reach, out);
        },
        config.getCollisionAlgorithmCreateFunc(CYLINDER_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE)};
    boxCoin.routines = {
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb,
           float cutoff) { return coinBoxSeparationBound(cylinder(b), tb, box(a), ta, cutoff); },
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb,
           float bound, float reach, CoinPoint* out) {
            return coinBoxFaceContact(cylinder(b), tb, box(a), ta, bound, false, reach, out);
        },
        config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE)};
    dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE, &coinCoin);
    dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &coinBox);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE, &boxCoin);
}

}  // namespace cp

namespace cp {

namespace {

CoinContact probeShapes(btCollisionShape& first, btCollisionShape& second, CoinPose a, CoinPose b,
                        CoinRoutine routine) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    CoinAlgorithms coins;
    if (routine == CoinRoutine::Game) coins.install(dispatcher, config);
    btCollisionShape* shapes[2] = {&first, &second};
    btCollisionObject objects[2];
    const CoinPose poses[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        objects[i].setCollisionShape(shapes[i]);
        Quat q = poses[i].rotation;
        Vec3 p = poses[i].position;
        objects[i].setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)));
    }
    btCollisionObjectWrapper w0(nullptr, shapes[0], &objects[0], objects[0].getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, shapes[1], &objects[1], objects[1].getWorldTransform(), -1, -1);
    btCollisionAlgorithm* algorithm =
        dispatcher.findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    btManifoldResult result(&w0, &w1);
    btDispatcherInfo info;
    algorithm->processCollision(&w0, &w1, info, &result);

    CoinContact contact;
    btManifoldArray manifolds;
    algorithm->getAllContactManifolds(manifolds);
    for (int m = 0; m < manifolds.size(); ++m) {
        btPersistentManifold* manifold = manifolds[m];
        // Bullet's algorithm may have made its manifold for the pair the other way round.
        bool swapped = manifold->getBody0() != &objects[0];
        for (int i = 0; i < manifold->getNumContacts(); ++i) {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            if (contact.points > 0 && point.getDistance() >= contact.depth) {
                ++contact.points;
                continue;
            }
            btVector3 n = swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
            contact.normal = {n.x(), n.y(), n.z()};
            contact.depth = point.getDistance();
            ++contact.points;
        }
    }
    contact.touching = contact.points > 0;
    algorithm->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(algorithm);
    return contact;
}

}  // namespace

CoinContact probeCoinPair(float diameter, float thickness, float margin, CoinPose a, CoinPose b,
                          CoinRoutine routine) {
    CoinShape shape(btVector3(diameter * 0.5f, thickness * 0.5f, diameter * 0.5f));
    shape.setMargin(margin);
    return probeShapes(shape, shape, a, b, routine);
}

CoinContact probeCoinOnBox(float diameter, float thickness, float margin, CoinPose coin, Vec3 boxHalf,
                           float boxMargin, CoinPose box, CoinRoutine routine) {
    CoinShape shape(btVector3(diameter * 0.5f, thickness * 0.5f, diameter * 0.5f));
    shape.setMargin(margin);
    btBoxShape boxShape(btVector3(boxHalf.x, boxHalf.y, boxHalf.z));
    boxShape.setMargin(boxMargin);
    return probeShapes(shape, boxShape, coin, box, routine);
}

}  // namespace cp
