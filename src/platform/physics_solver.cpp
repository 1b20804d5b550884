#include "platform/physics_solver.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cp {

namespace {

// A row works on one of two sets of a body's velocities: the velocity pass, or the split-impulse
// pass that pushes penetrating bodies apart without leaving them any speed.
enum class Pass { Velocity, Push };

template <Pass P>
btVector3& linearOf(btSolverBody& b) {
    return P == Pass::Velocity ? b.m_deltaLinearVelocity : b.m_pushVelocity;
}
template <Pass P>
btVector3& angularOf(btSolverBody& b) {
    return P == Pass::Velocity ? b.m_deltaAngularVelocity : b.m_turnVelocity;
}
template <Pass P>
btScalar& appliedOf(const btSolverConstraint& c) {
    return P == Pass::Velocity ? c.m_appliedImpulse : c.m_appliedPushImpulse;
}
template <Pass P>
btScalar targetOf(const btSolverConstraint& c) {
    return P == Pass::Velocity ? c.m_rhs : c.m_rhsPenetration;
}

// Solves one row and returns the impulse it added, with Bullet's scalar arithmetic step for step:
// each dot product summed left to right, the same products in the same order, the limits chosen
// as Bullet chooses them. The world's physics is therefore bit for bit what Bullet's solver gives,
// and recorded games replay as they were. Only the bodies flagged to move are written; the world's
// loop leaves out static and kinematic ones, whose velocities would only gain zeros while every row
// on the pusher waited on the one before.
#if defined(__SSE2__)

// Debian's Linux build aligns Bullet's vectors to 4 bytes only.
inline __m128 load(const btVector3& v) {
    return _mm_loadu_ps(v.m_floats);
}
inline void store(btVector3& v, __m128 x) {
    _mm_storeu_ps(v.m_floats, x);
}
// x + y + z of the product, in lane 0; the fourth lane is padding and never read.
inline __m128 dot3(__m128 a, __m128 b) {
    __m128 p = _mm_mul_ps(a, b);
    __m128 xy = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_add_ss(xy, _mm_movehl_ps(p, p));
}
inline __m128 select(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

template <Pass P>
inline void push(btSolverBody& body, const btVector3& normal, const btVector3& angular, __m128 impulse) {
    btVector3& lin = linearOf<P>(body);
    btVector3& ang = angularOf<P>(body);
    __m128 linear = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(load(normal), load(body.m_invMass)), impulse),
                               load(body.m_linearFactor));
    store(lin, _mm_add_ps(load(lin), linear));
    store(ang,
          _mm_add_ps(load(ang), _mm_mul_ps(load(angular), _mm_mul_ps(impulse, load(body.m_angularFactor)))));
}

template <bool kUpperLimit, Pass P>
inline float solveRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c, bool movesA,
                      bool movesB) {
    __m128 velA = _mm_add_ss(dot3(load(c.m_contactNormal1), load(linearOf<P>(a))),
                             dot3(load(c.m_relpos1CrossNormal), load(angularOf<P>(a))));
    __m128 velB = _mm_add_ss(dot3(load(c.m_contactNormal2), load(linearOf<P>(b))),
                             dot3(load(c.m_relpos2CrossNormal), load(angularOf<P>(b))));
    btScalar& applied = appliedOf<P>(c);
    __m128 old = _mm_set_ss(applied);
    __m128 jac = _mm_set_ss(c.m_jacDiagABInv);
    __m128 delta = _mm_sub_ss(_mm_set_ss(targetOf<P>(c)), _mm_mul_ss(old, _mm_set_ss(c.m_cfm)));
    delta = _mm_sub_ss(delta, _mm_mul_ss(velA, jac));
    delta = _mm_sub_ss(delta, _mm_mul_ss(velB, jac));
    __m128 sum = _mm_add_ss(old, delta);
    // Below the lower limit the total stops there; else above the upper one, there.
    __m128 lower = _mm_set_ss(c.m_lowerLimit);
    __m128 clamped = _mm_cmplt_ss(sum, lower);
    __m128 limit = lower;
    if constexpr (kUpperLimit) {
        __m128 upper = _mm_set_ss(c.m_upperLimit);
        limit = select(clamped, lower, upper);
        clamped = _mm_or_ps(clamped, _mm_cmpgt_ss(sum, upper));
    }
    delta = select(clamped, _mm_sub_ss(limit, old), delta);
    applied = _mm_cvtss_f32(select(clamped, limit, sum));
    __m128 impulse = _mm_shuffle_ps(delta, delta, _MM_SHUFFLE(0, 0, 0, 0));
    if (movesA) push<P>(a, c.m_contactNormal1, c.m_angularComponentA, impulse);
    if (movesB) push<P>(b, c.m_contactNormal2, c.m_angularComponentB, impulse);
    return _mm_cvtss_f32(delta);
}

#else

template <Pass P>
inline void push(btSolverBody& body, const btVector3& normal, const btVector3& angular, btScalar impulse) {
    linearOf<P>(body) += normal * body.m_invMass * impulse * body.m_linearFactor;
    angularOf<P>(body) += angular * (impulse * body.m_angularFactor);
}

template <bool kUpperLimit, Pass P>
inline float solveRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c, bool movesA,
                      bool movesB) {
    btScalar& applied = appliedOf<P>(c);
    btScalar velA = c.m_contactNormal1.dot(linearOf<P>(a)) + c.m_relpos1CrossNormal.dot(angularOf<P>(a));
    btScalar velB = c.m_contactNormal2.dot(linearOf<P>(b)) + c.m_relpos2CrossNormal.dot(angularOf<P>(b));
    btScalar delta = targetOf<P>(c) - applied * c.m_cfm;
    delta -= velA * c.m_jacDiagABInv;
    delta -= velB * c.m_jacDiagABInv;
    btScalar sum = applied + delta;
    if (sum < c.m_lowerLimit) {
        delta = c.m_lowerLimit - applied;
        applied = c.m_lowerLimit;
    } else if (kUpperLimit && sum > c.m_upperLimit) {
        delta = c.m_upperLimit - applied;
        applied = c.m_upperLimit;
    } else {
        applied = sum;
    }
    if (movesA) push<P>(a, c.m_contactNormal1, c.m_angularComponentA, delta);
    if (movesB) push<P>(b, c.m_contactNormal2, c.m_angularComponentB, delta);
    return delta;
}

#endif

// Bullet's residual of a row: the velocity error it removed, squared by the caller.
inline btScalar rowResidual(const btSolverConstraint& c, btScalar delta) {
    return static_cast<btScalar>(delta * (1. / c.m_jacDiagABInv));
}

// Bullet applies a row to every body with a rigid body behind it.
btScalar genericRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return rowResidual(c, solveRow<true, Pass::Velocity>(a, b, c, a.m_originalBody, b.m_originalBody));
}
btScalar lowerLimitRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    return rowResidual(c, solveRow<false, Pass::Velocity>(a, b, c, a.m_originalBody, b.m_originalBody));
}
btScalar penetrationRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    if (!c.m_rhsPenetration) return 0;
    return rowResidual(c, solveRow<false, Pass::Push>(a, b, c, a.m_originalBody, b.m_originalBody));
}

// How a pass measures its progress. With a threshold, Bullet's: the largest squared residual. With
// none, Bullet stops early only once no row changes at all, which the largest change tells without
// a division a row.
enum class Progress { Residual, Change };

template <Progress R>
inline btScalar progressOf(const btSolverConstraint& c, btScalar delta) {
    if constexpr (R == Progress::Residual) {
        btScalar r = rowResidual(c, delta);
        return r * r;
    } else {
        return std::fabs(delta);
    }
}

}  // namespace

namespace detail {

// The solver's pools, and which of its bodies the rows move.
struct Rows {
    btAlignedObjectArray<btSolverBody>& bodies;
    const btAlignedObjectArray<char>& moves;
    btConstraintArray& contacts;
    btConstraintArray& friction;
    btConstraintArray& rolling;

    template <bool kUpperLimit, Pass P>
    float solve(const btSolverConstraint& c) {
        int a = c.m_solverBodyIdA, b = c.m_solverBodyIdB;
        return solveRow<kUpperLimit, P>(bodies[a], bodies[b], c, moves[a], moves[b]);
    }
};

}  // namespace detail

namespace {

using detail::Rows;

// One velocity iteration over the contact rows, then the friction rows, then the rolling-friction
// rows, each bounded by the normal impulse of its contact as it stands: Bullet's passes, in its order.
template <Progress R>
btScalar solveContactRows(Rows& rows) {
    btScalar worst = 0;
    for (int i = 0, n = rows.contacts.size(); i < n; ++i) {
        const btSolverConstraint& c = rows.contacts[i];
        worst = std::max(worst, progressOf<R>(c, rows.solve<false, Pass::Velocity>(c)));
    }
    for (int i = 0, n = rows.friction.size(); i < n; ++i) {
        btSolverConstraint& f = rows.friction[i];
        btScalar total = rows.contacts[f.m_frictionIndex].m_appliedImpulse;
        if (!(total > 0)) continue;
        f.m_lowerLimit = -(f.m_friction * total);
        f.m_upperLimit = f.m_friction * total;
        worst = std::max(worst, progressOf<R>(f, rows.solve<true, Pass::Velocity>(f)));
    }
    for (int i = 0, n = rows.rolling.size(); i < n; ++i) {
        btSolverConstraint& f = rows.rolling[i];
        btScalar total = rows.contacts[f.m_frictionIndex].m_appliedImpulse;
        if (!(total > 0)) continue;
        btScalar magnitude = std::min(f.m_friction * total, f.m_friction);
        f.m_lowerLimit = -magnitude;
        f.m_upperLimit = magnitude;
        worst = std::max(worst, progressOf<R>(f, rows.solve<true, Pass::Velocity>(f)));
    }
    return worst;
}

template <Progress R>
btScalar solvePenetrationRows(Rows& rows, const btAlignedObjectArray<int>& penetrating) {
    btScalar worst = 0;
    for (int i = 0, n = penetrating.size(); i < n; ++i) {
        const btSolverConstraint& c = rows.contacts[penetrating[i]];
        worst = std::max(worst, progressOf<R>(c, rows.solve<false, Pass::Push>(c)));
    }
    return worst;
}

}  // namespace

SolverRow genericSolverRow() {
    return &genericRow;
}
SolverRow lowerLimitSolverRow() {
    return &lowerLimitRow;
}
SolverRow penetrationSolverRow() {
    return &penetrationRow;
}
bool solverRowsUseSimd() {
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

ContactSolver::ContactSolver() {
    installRows();
}

void ContactSolver::installRows() {
    setConstraintRowSolverGeneric(&genericRow);
    setConstraintRowSolverLowerLimit(&lowerLimitRow);
    m_resolveSplitPenetrationImpulse = &penetrationRow;
}

detail::Rows ContactSolver::pools() {
    return Rows{m_tmpSolverBodyPool, moves_, m_tmpSolverContactConstraintPool,
                m_tmpSolverContactFrictionConstraintPool, m_tmpSolverContactRollingFrictionConstraintPool};
}

bool ContactSolver::fixed(int solverBody) const {
    const btRigidBody* body = m_tmpSolverBodyPool[solverBody].m_originalBody;
    return !body || body->getInvMass() == 0 || body->isKinematicObject();
}

bool ContactSolver::newcomer(int solverBody) const {
    const btRigidBody* body = m_tmpSolverBodyPool[solverBody].m_originalBody;
    return body && step - static_cast<std::uint32_t>(body->getUserIndex2()) <=
                       static_cast<std::uint32_t>(std::max(0, newcomerSteps));
}

btScalar ContactSolver::solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                                     btPersistentManifold** manifolds, int numManifolds,
                                                     btTypedConstraint** constraints, int numConstraints,
                                                     const btContactSolverInfo& info,
                                                     btIDebugDraw* debugDrawer) {
    btScalar result = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    // Bullet picks its own rows again whenever the solver mode changes.
    installRows();
    rowCounts_.contact += m_tmpSolverContactConstraintPool.size();
    rowCounts_.friction += m_tmpSolverContactFrictionConstraintPool.size();
    rowCounts_.rolling += m_tmpSolverContactRollingFrictionConstraintPool.size();
    // One pass over the contact rows: where depth goes (split pass or velocity solve), the resting
    // depth, the excess in fixed colliders, and the rows the split pass must visit.
    penetrating_.resize(0);
    for (int i = 0, n = m_tmpSolverContactConstraintPool.size(); i < n; ++i) {
        btSolverConstraint& c = m_tmpSolverContactConstraintPool[i];
        const auto* point = static_cast<const btManifoldPoint*>(c.m_originalContactPoint);
        if (point && info.m_timeStep > 0) {
            btScalar depth = -(point->getDistance() + info.m_linearSlop);
            if (c.m_rhsPenetration != 0) {
                const bool fixedA = fixed(c.m_solverBodyIdA), fixedB = fixed(c.m_solverBodyIdB);
                if (!splitBetweenBodies && !fixedA && !fixedB && !newcomer(c.m_solverBodyIdA) &&
                    !newcomer(c.m_solverBodyIdB)) {
                    // What Bullet's set-up gives a contact it does not split: the depth as speed.
                    c.m_rhs += depth * info.m_erp2 / info.m_timeStep * c.m_jacDiagABInv;
                    c.m_rhsPenetration = 0;
                } else if (fixedDepth > 0 && fixedA != fixedB) {
                    btScalar excess = depth - btScalar(fixedDepth);
                    if (excess > depth * info.m_erp2)
                        c.m_rhsPenetration = excess / info.m_timeStep * c.m_jacDiagABInv;
                }
            }
            // Rows the split pass leaves alone are held within the resting depth, not pushed out.
            if (c.m_rhsPenetration == 0 && restingDepth > 0 && depth > 0)
                c.m_rhs -= std::min(depth, btScalar(restingDepth)) * info.m_erp2 / info.m_timeStep *
                           c.m_jacDiagABInv;
        }
        if (c.m_rhsPenetration != 0) penetrating_.push_back(i);
    }
    moves_.resize(m_tmpSolverBodyPool.size());
    for (int i = 0, n = m_tmpSolverBodyPool.size(); i < n; ++i) {
        const btRigidBody* body = m_tmpSolverBodyPool[i].m_originalBody;
        moves_[i] = body && body->getInvMass() != 0;
    }
    return result;
}

btScalar ContactSolver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                             btPersistentManifold** manifolds, int numManifolds,
                                             btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    // Joints, a shuffled order and interleaved rows take Bullet's own loop (with the rows above).
    constexpr int kBulletsLoop = SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
    if (numConstraints > 0 || m_tmpSolverNonContactConstraintPool.size() > 0 ||
        (info.m_solverMode & kBulletsLoop))
        return btSequentialImpulseConstraintSolver::solveSingleIteration(iteration, bodies, numBodies,
                                                                         manifolds, numManifolds, constraints,
                                                                         numConstraints, info, debugDrawer);
    // Only joints ask for more iterations than the contacts get.
    if (iteration >= info.m_numIterations) return 0;
    Rows rows = pools();
    if (info.m_leastSquaresResidualThreshold > 0) return solveContactRows<Progress::Residual>(rows);
    return solveContactRows<Progress::Change>(rows);
}

void ContactSolver::solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject**, int,
                                                                  btPersistentManifold**, int,
                                                                  btTypedConstraint**, int,
                                                                  const btContactSolverInfo& info,
                                                                  btIDebugDraw*) {
    if (!info.m_splitImpulse) return;
    bool residual = info.m_leastSquaresResidualThreshold > 0;
    Rows rows = pools();
    for (int iteration = 0; iteration < info.m_numIterations; ++iteration) {
        btScalar worst = residual ? solvePenetrationRows<Progress::Residual>(rows, penetrating_)
                                  : solvePenetrationRows<Progress::Change>(rows, penetrating_);
        if (worst <= info.m_leastSquaresResidualThreshold) break;
    }
}

}  // namespace cp
