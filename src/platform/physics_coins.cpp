#include "platform/physics_coins.hpp"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cp {

namespace {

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

// Runs Bullet's convex algorithm, made only once the pair comes near: most broadphase pairs in a
// pile never touch, and each made algorithm brings a manifold the solver and the island builder
// walk every step.
class CoinPairAlgorithm : public btCollisionAlgorithm {
  public:
    CoinPairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                      btCollisionAlgorithmCreateFunc* fallback)
        : btCollisionAlgorithm(ci), fallback_(fallback) {}

    ~CoinPairAlgorithm() override {
        if (!inner_) return;
        inner_->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(inner_);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo& info, btManifoldResult* out) override {
        const auto& a = *static_cast<const btCylinderShape*>(w0->getCollisionShape());
        const auto& b = *static_cast<const btCylinderShape*>(w1->getCollisionShape());
        // A little over the threshold: the bound is exact only along its axes.
        float reach = breakingThreshold(a, b) * 1.05f + 1e-5f;
        if (coinSeparationBound(a, w0->getWorldTransform(), b, w1->getWorldTransform()) > reach) {
            // What Bullet's algorithm does when it finds no point: keep the points still in reach.
            if (inner_) {
                manifolds_.resize(0);
                inner_->getAllContactManifolds(manifolds_);
                for (int i = 0; i < manifolds_.size(); ++i) {
                    btPersistentManifold* m = manifolds_[i];
                    if (m->getNumContacts() == 0) continue;
                    m->refreshContactPoints(m->getBody0()->getWorldTransform(),
                                            m->getBody1()->getWorldTransform());
                }
            }
            return;
        }
        if (!inner_) {
            btCollisionAlgorithmConstructionInfo ci;
            ci.m_dispatcher1 = m_dispatcher;
            inner_ = fallback_->CreateCollisionAlgorithm(ci, w0, w1);
        }
        inner_->processCollision(w0, w1, info, out);
    }

    btScalar calculateTimeOfImpact(btCollisionObject* b0, btCollisionObject* b1, const btDispatcherInfo& info,
                                   btManifoldResult* out) override {
        return inner_ ? inner_->calculateTimeOfImpact(b0, b1, info, out) : btScalar(1);
    }

    void getAllContactManifolds(btManifoldArray& array) override {
        if (inner_) inner_->getAllContactManifolds(array);
    }

  private:
    btCollisionAlgorithmCreateFunc* fallback_;
    btCollisionAlgorithm* inner_ = nullptr;
    btManifoldArray manifolds_;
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
