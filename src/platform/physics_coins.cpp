#include "platform/physics_coins.hpp"
#include "platform/physics_coin_shape.hpp"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
        float threshold = manifold_ ? manifold_->getContactBreakingThreshold() : breakingThreshold(a, b);
        // A little over the threshold: the bound is exact only along its axes.
        if (routine_.bound(a, ta, b, tb) > threshold * 1.05f + 1e-5f) {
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
        int n = routine_.contact(a, ta, b, tb, manifold_->getContactBreakingThreshold(), points);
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
    CoinRoutines routine_;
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
// Above this cosine of the angle between a coin's axis and a face's normal the coin lies on it.
constexpr float kLyingCosine = 0.98f;

// The rim of the incident coin's facing side against a flat face of outward normal n through
// `plane`; `inside` says whether a point on the face's plane is on its flat part. Returns false
// when the lowest point of a tilted rim is beyond the flat: it meets a rounded edge.
template <typename Inside>
bool rimOnFace(const RoundCylinder& inc, const btTransform& incPose, const btVector3& n,
               const btVector3& plane, Inside inside, float reach, btVector3& faceCentre, btVector3& f,
               const std::function<void(const btVector3&, const btVector3&, float)>& emit) {
    f = inc.axis.dot(n) > 0 ? -inc.axis : inc.axis;
    faceCentre = inc.centre + f * inc.h;
    btVector3 slope = n - f * f.dot(n);
    bool parallel = slope.length() < kParallelSine;
    btVector3 e0 = parallel ? incPose.getBasis().getColumn(0) : -slope.normalized();
    btVector3 e1 = f.cross(e0);
    const btVector3 rim[4] = {e0, e1, -e0, -e1};
    for (int i = 0; i < 4; ++i) {
        btVector3 p = faceCentre + rim[i] * inc.r - n * inc.margin;
        float depth = (p - plane).dot(n);
        btVector3 onFace = p - n * depth;
        if (!inside(onFace)) {
            if (i == 0 && !parallel) return false;
            continue;
        }
        if (depth <= reach) emit(p, onFace, depth);
    }
    return true;
}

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
    auto onDisc = [&](const btVector3& p) { return (p - plane).length2() <= ref.r * ref.r; };
    btVector3 faceCentre, f;
    if (!rimOnFace(inc, incPose, n, plane, onDisc, reach, faceCentre, f, emit)) return -1;
    if (f.dot(n) < -kLyingCosine) {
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
                             const btBoxShape& boxShape, const btTransform& tb) {
    RoundCylinder coin(coinShape, tc);
    RoundBox box(boxShape, tb);
    btVector3 d = coin.centre - box.centre;
    float best = -std::numeric_limits<float>::max();
    auto test = [&](const btVector3& n) {
        best = std::max(best, std::fabs(d.dot(n)) - coin.extent(n) - box.extent(n));
    };
    for (int i = 0; i < 3; ++i) test(box.basis.getColumn(i));
    test(coin.axis);
    float len = d.length();
    if (len > 1e-6f) test(d / len);
    return best;
}

int coinBoxFaceContact(const btCylinderShape& coinShape, const btTransform& tc, const btBoxShape& boxShape,
                       const btTransform& tb, bool coinIsA, float reach, CoinPoint* out) {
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
    if (s < coinBoxSeparationBound(coinShape, tc, boxShape, tb) - kTolerance || s < -(coin.h + coin.margin))
        return -1;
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
    if (!rimOnFace(coin, tc, n, plane, onFace, reach, faceCentre, f, emit)) return -1;
    // Near enough to touch, yet no rim point on the flat: off a face's edge.
    if (count == 0 && s <= reach) return -1;
    return count;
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
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
           const btTransform& tb) { return coinSeparationBound(cylinder(a), ta, cylinder(b), tb); },
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb,
           float reach,
           CoinPoint* out) { return coinFaceContact(cylinder(a), ta, cylinder(b), tb, reach, out); },
        config.getCollisionAlgorithmCreateFunc(CYLINDER_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE)};
    coinBox.routines = {
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
           const btTransform& tb) { return coinBoxSeparationBound(cylinder(a), ta, box(b), tb); },
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb,
           float reach,
           CoinPoint* out) { return coinBoxFaceContact(cylinder(a), ta, box(b), tb, true, reach, out); },
        config.getCollisionAlgorithmCreateFunc(CYLINDER_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE)};
    boxCoin.routines = {
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
           const btTransform& tb) { return coinBoxSeparationBound(cylinder(b), tb, box(a), ta); },
        [](const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb,
           float reach,
           CoinPoint* out) { return coinBoxFaceContact(cylinder(b), tb, box(a), ta, false, reach, out); },
        config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE)};
    dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE, &coinCoin);
    dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &coinBox);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE, &boxCoin);
}

}  // namespace cp

namespace cp {

CoinContact probeCoinPair(float diameter, float thickness, float margin, CoinPose a, CoinPose b,
                          CoinRoutine routine) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    CoinAlgorithms coins;
    if (routine == CoinRoutine::Game) coins.install(dispatcher, config);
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
