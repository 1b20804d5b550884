#include "platform/physics_coins.hpp"
#include "platform/physics_coin_shape.hpp"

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
    CoinPairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                      btCollisionAlgorithmCreateFunc* fallback)
        : btCollisionAlgorithm(ci), fallback_(fallback) {}

    ~CoinPairAlgorithm() override {
        if (inner_) {
            inner_->~btCollisionAlgorithm();
            m_dispatcher->freeCollisionAlgorithm(inner_);
        }
        if (manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo& info, btManifoldResult* out) override {
        const auto& a = *static_cast<const btCylinderShape*>(w0->getCollisionShape());
        const auto& b = *static_cast<const btCylinderShape*>(w1->getCollisionShape());
        const btTransform& ta = w0->getWorldTransform();
        const btTransform& tb = w1->getWorldTransform();
        float threshold = manifold_ ? manifold_->getContactBreakingThreshold() : breakingThreshold(a, b);
        // A little over the threshold: the bound is exact only along its axes.
        if (coinSeparationBound(a, ta, b, tb) > threshold * 1.05f + 1e-5f) {
            // What Bullet's algorithm does when it finds no point: keep the points still in reach.
            if (manifold_ && manifold_->getNumContacts() > 0)
                manifold_->refreshContactPoints(manifold_->getBody0()->getWorldTransform(),
                                                manifold_->getBody1()->getWorldTransform());
            return;
        }
        if (!manifold_)
            manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
        out->setPersistentManifold(manifold_);
        CoinPoint points[kMaxFacePoints];
        int n = coinFaceContact(a, ta, b, tb, manifold_->getContactBreakingThreshold(), points);
        if (n >= 0) {
            for (int i = 0; i < n; ++i)
                out->addContactPoint(points[i].normalOnB, points[i].pointOnB, points[i].depth);
        } else {
            if (!inner_) {
                btCollisionAlgorithmConstructionInfo ci;
                ci.m_dispatcher1 = m_dispatcher;
                ci.m_manifold = manifold_;
                inner_ = fallback_->CreateCollisionAlgorithm(ci, w0, w1);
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
    btCollisionAlgorithmCreateFunc* fallback_;
    btCollisionAlgorithm* inner_ = nullptr;
    btPersistentManifold* manifold_ = nullptr;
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

// Below this sine of the angle between two faces they are parallel: no rim point is the deepest.
constexpr float kParallelSine = 0.02f;

// The contact of the incident coin's facing side with the reference coin's flat face, whose
// outward normal n points to the incident coin.
int faceOn(const RoundCylinder& ref, const RoundCylinder& inc, const btVector3& n, bool refIsA, float reach,
           const btTransform& incPose, const btTransform& refPose, CoinPoint* out) {
    int count = 0;
    auto emit = [&](const btVector3& onInc, const btVector3& onRef, float depth) {
        // Bullet's point is on the second shape, its normal pointing to the first.
        out[count++] = refIsA ? CoinPoint{-n, onInc, depth} : CoinPoint{n, onRef, depth};
    };
    btVector3 plane = ref.centre + n * (ref.h + ref.margin);
    btVector3 f = inc.axis.dot(n) > 0 ? -inc.axis : inc.axis;
    btVector3 faceCentre = inc.centre + f * inc.h;
    btVector3 slope = n - f * f.dot(n);
    bool parallel = slope.length() < kParallelSine;
    btVector3 e0 = parallel ? incPose.getBasis().getColumn(0) : -slope.normalized();
    btVector3 e1 = f.cross(e0);
    const btVector3 rim[4] = {e0, e1, -e0, -e1};
    for (int i = 0; i < 4; ++i) {
        btVector3 p = faceCentre + rim[i] * inc.r - n * inc.margin;
        float depth = (p - plane).dot(n);
        btVector3 onRef = p - n * depth;
        if ((onRef - plane).length2() > ref.r * ref.r) {
            // The lowest point of a tilted face beyond the flat: it meets the rounded rim.
            if (i == 0 && !parallel) return -1;
            continue;
        }
        if (depth <= reach) emit(p, onRef, depth);
    }
    if (f.dot(n) < -0.98f) {
        // Faces nearly parallel: the reference's rim under the incident face holds it too.
        btVector3 g0 = refPose.getBasis().getColumn(0);
        btVector3 g1 = n.cross(g0);
        const btVector3 refRim[4] = {g0, g1, -g0, -g1};
        btVector3 incFace = faceCentre + f * inc.margin;
        for (const btVector3& g : refRim) {
            btVector3 q = ref.centre + n * (ref.h + ref.margin) + g * ref.r;
            float t = (incFace - q).dot(f) / n.dot(f);
            btVector3 p = q + n * t;
            btVector3 lateral = p - incFace;
            lateral -= f * lateral.dot(f);
            if (lateral.length2() > inc.r * inc.r || t > reach) continue;
            emit(p, q, t);
        }
        if (count == 0) return -1;
    }
    return count;
}

}  // namespace

int coinFaceContact(const btCylinderShape& sa, const btTransform& ta, const btCylinderShape& sb,
                    const btTransform& tb, float reach, CoinPoint* out) {
    RoundCylinder a(sa, ta), b(sb, tb);
    btVector3 d = b.centre - a.centre;
    btVector3 nA = a.axis.dot(d) >= 0 ? a.axis : -a.axis;
    btVector3 nB = b.axis.dot(d) <= 0 ? b.axis : -b.axis;
    float sA = std::fabs(d.dot(nA)) - a.extent(nA) - b.extent(nA);
    float sB = std::fabs(d.dot(nB)) - a.extent(nB) - b.extent(nB);
    // Another axis that keeps them further apart: the contact is on a rim or a side.
    float best = coinSeparationBound(sa, ta, sb, tb);
    constexpr float kTolerance = 1e-4f;
    bool aFirst = sA >= sB;
    for (int k = 0; k < 2; ++k) {
        bool refIsA = (k == 0) == aFirst;
        float s = refIsA ? sA : sB;
        const RoundCylinder& ref = refIsA ? a : b;
        const RoundCylinder& inc = refIsA ? b : a;
        // Deeper than half a coin: EPA's way out is the safer one.
        if (s < best - kTolerance || s < -(inc.h + inc.margin)) continue;
        int n = faceOn(ref, inc, refIsA ? nA : nB, refIsA, reach, refIsA ? tb : ta, refIsA ? ta : tb, out);
        if (n >= 0) return n;
    }
    return -1;
}

float coinSeparationBound(const btCylinderShape& sa, const btTransform& ta, const btCylinderShape& sb,
                          const btTransform& tb) {
    RoundCylinder a(sa, ta), b(sb, tb);
    btVector3 d = b.centre - a.centre;
    float best = -std::numeric_limits<float>::max();
    auto test = [&](const btVector3& n) {
        best = std::max(best, std::fabs(d.dot(n)) - a.extent(n) - b.extent(n));
    };
    auto testUnnormalised = [&](const btVector3& v) {
        float len = v.length();
        if (len > 1e-6f) test(v / len);
    };
    test(a.axis);
    test(b.axis);
    testUnnormalised(d);
    testUnnormalised(d - a.axis * d.dot(a.axis));
    testUnnormalised(d - b.axis * d.dot(b.axis));
    btVector3 cross = a.axis.cross(b.axis);
    if (cross.length2() > 1e-6f) testUnnormalised(cross);
    return best;
}

btCollisionAlgorithm* CoinPairFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                             const btCollisionObjectWrapper*,
                                                             const btCollisionObjectWrapper*) {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CoinPairAlgorithm));
    return new (mem) CoinPairAlgorithm(ci, fallback);
}

}  // namespace cp

namespace cp {

CoinContact probeCoinPair(float diameter, float thickness, float margin, CoinPose a, CoinPose b,
                          CoinRoutine routine) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    CoinPairFunc coins;
    if (routine == CoinRoutine::Game) {
        coins.fallback =
            config.getCollisionAlgorithmCreateFunc(CYLINDER_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE);
        dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE, &coins);
    }
    btVector3 half(diameter * 0.5f, thickness * 0.5f, diameter * 0.5f);
    CoinShape shape(half);
    shape.setMargin(margin);
    btCollisionObject objects[2];
    const CoinPose poses[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        objects[i].setCollisionShape(&shape);
        Quat q = poses[i].rotation;
        Vec3 p = poses[i].position;
        objects[i].setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)));
    }
    btCollisionObjectWrapper w0(nullptr, &shape, &objects[0], objects[0].getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, &shape, &objects[1], objects[1].getWorldTransform(), -1, -1);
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

}  // namespace cp
