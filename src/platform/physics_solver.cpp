#include "platform/physics_solver.hpp"
#include "platform/physics_lanes.hpp"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cp {

namespace {

using namespace lanes;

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

inline __m128 select(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// With kUnitFactors the body's linear and angular factors are 1, and the products by them, which
// change no bit, are left out of the chain from one row to the next.
template <Pass P, bool kUnitFactors>
inline void push(btSolverBody& body, const btVector3& normal, const btVector3& angular, __m128 impulse) {
    btVector3& lin = linearOf<P>(body);
    btVector3& ang = angularOf<P>(body);
    __m128 linear = _mm_mul_ps(_mm_mul_ps(load(normal), load(body.m_invMass)), impulse);
    __m128 turn = impulse;
    if constexpr (!kUnitFactors) {
        linear = _mm_mul_ps(linear, load(body.m_linearFactor));
        turn = _mm_mul_ps(impulse, load(body.m_angularFactor));
    }
    store(lin, _mm_add_ps(load(lin), linear));
    store(ang, _mm_add_ps(load(ang), _mm_mul_ps(load(angular), turn)));
}

template <bool kUpperLimit, Pass P, bool kUnitFactors = false>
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
    if (movesA) push<P, kUnitFactors>(a, c.m_contactNormal1, c.m_angularComponentA, impulse);
    if (movesB) push<P, kUnitFactors>(b, c.m_contactNormal2, c.m_angularComponentB, impulse);
    return _mm_cvtss_f32(delta);
}

#else

template <Pass P, bool kUnitFactors>
inline void push(btSolverBody& body, const btVector3& normal, const btVector3& angular, btScalar impulse) {
    if constexpr (kUnitFactors) {
        linearOf<P>(body) += normal * body.m_invMass * impulse;
        angularOf<P>(body) += angular * impulse;
    } else {
        linearOf<P>(body) += normal * body.m_invMass * impulse * body.m_linearFactor;
        angularOf<P>(body) += angular * (impulse * body.m_angularFactor);
    }
}

template <bool kUpperLimit, Pass P, bool kUnitFactors = false>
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
    if (movesA) push<P, kUnitFactors>(a, c.m_contactNormal1, c.m_angularComponentA, delta);
    if (movesB) push<P, kUnitFactors>(b, c.m_contactNormal2, c.m_angularComponentB, delta);
    return delta;
}

#endif

#if defined(__SSE2__)

// Four rows at once, one in each lane: rows that share no moving body, so that the order among them
// does not matter. Each lane does the arithmetic of solveRow above, step for step; only the order of
// the rows differs from Bullet's.
struct Lanes {
    __m128 x, y, z, w;
};

// The vectors of four rows or bodies, one in each lane.
inline Lanes gather(const btVector3& v0, const btVector3& v1, const btVector3& v2, const btVector3& v3) {
    Lanes l{load(v0), load(v1), load(v2), load(v3)};
    _MM_TRANSPOSE4_PS(l.x, l.y, l.z, l.w);
    return l;
}
inline void scatter(Lanes l, btVector3& v0, btVector3& v1, btVector3& v2, btVector3& v3) {
    _MM_TRANSPOSE4_PS(l.x, l.y, l.z, l.w);
    store(v0, l.x);
    store(v1, l.y);
    store(v2, l.z);
    store(v3, l.w);
}
inline __m128 dot(const Lanes& a, const Lanes& b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
inline Lanes times(const Lanes& a, __m128 s) {
    return {_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s), a.w};
}
inline Lanes plus(const Lanes& a, const Lanes& b) {
    return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z), a.w};
}

#define CP_LANES(expr) gather(expr(0), expr(1), expr(2), expr(3))

// Solves a group's four rows; `active` lanes (all bits set) are solved, the others left as they
// are. `lower` and `upper` are the rows' limits (upper only with kUpperLimit). Returns the impulses
// added. Bodies with a unit linear and angular factor only (the group is made only then), so those
// products are left out, which changes no bit.
template <bool kUpperLimit>
inline __m128 solveFour(btAlignedObjectArray<btSolverBody>& bodies, detail::Group& g, __m128 active,
                        __m128 lower, __m128 upper) {
    btSolverBody* a[4] = {&bodies[g.bodyA[0]], &bodies[g.bodyA[1]], &bodies[g.bodyA[2]], &bodies[g.bodyA[3]]};
    btSolverBody* b[4] = {&bodies[g.bodyB[0]], &bodies[g.bodyB[1]], &bodies[g.bodyB[2]], &bodies[g.bodyB[3]]};
#define BODY(side, member) [&](int i) -> btVector3& { return side[i]->member; }
    Lanes dvA = CP_LANES(BODY(a, m_deltaLinearVelocity));
    Lanes dwA = CP_LANES(BODY(a, m_deltaAngularVelocity));
    Lanes dvB = CP_LANES(BODY(b, m_deltaLinearVelocity));
    Lanes dwB = CP_LANES(BODY(b, m_deltaAngularVelocity));
#undef BODY
    auto lanes = [](const float(&v)[3][4]) {
        return Lanes{_mm_load_ps(v[0]), _mm_load_ps(v[1]), _mm_load_ps(v[2]), _mm_setzero_ps()};
    };
    __m128 velA = _mm_add_ps(dot(lanes(g.normal1), dvA), dot(lanes(g.cross1), dwA));
    __m128 velB = _mm_add_ps(dot(lanes(g.normal2), dvB), dot(lanes(g.cross2), dwB));
    __m128 old = _mm_load_ps(g.applied);
    __m128 jac = _mm_load_ps(g.jacDiagInv);
    __m128 delta = _mm_sub_ps(_mm_load_ps(g.rhs), _mm_mul_ps(old, _mm_load_ps(g.cfm)));
    delta = _mm_sub_ps(delta, _mm_mul_ps(velA, jac));
    delta = _mm_sub_ps(delta, _mm_mul_ps(velB, jac));
    __m128 sum = _mm_add_ps(old, delta);
    __m128 clamped = _mm_cmplt_ps(sum, lower);
    __m128 limit = lower;
    if constexpr (kUpperLimit) {
        limit = select(clamped, lower, upper);
        clamped = _mm_or_ps(clamped, _mm_cmpgt_ps(sum, upper));
    }
    delta = _mm_and_ps(active, select(clamped, _mm_sub_ps(limit, old), delta));
    _mm_store_ps(g.applied, select(active, select(clamped, limit, sum), old));
    // Fixed bodies take zeros (no inverse mass, no angular component) and keep what they had.
    dvA = plus(dvA, times(lanes(g.linear1), delta));
    dvB = plus(dvB, times(lanes(g.linear2), delta));
    dwA = plus(dwA, times(lanes(g.angular1), delta));
    dwB = plus(dwB, times(lanes(g.angular2), delta));
    scatter(dvA, a[0]->m_deltaLinearVelocity, a[1]->m_deltaLinearVelocity, a[2]->m_deltaLinearVelocity,
            a[3]->m_deltaLinearVelocity);
    scatter(dwA, a[0]->m_deltaAngularVelocity, a[1]->m_deltaAngularVelocity, a[2]->m_deltaAngularVelocity,
            a[3]->m_deltaAngularVelocity);
    scatter(dvB, b[0]->m_deltaLinearVelocity, b[1]->m_deltaLinearVelocity, b[2]->m_deltaLinearVelocity,
            b[3]->m_deltaLinearVelocity);
    scatter(dwB, b[0]->m_deltaAngularVelocity, b[1]->m_deltaAngularVelocity, b[2]->m_deltaAngularVelocity,
            b[3]->m_deltaAngularVelocity);
    return delta;
}

#undef CP_LANES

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

// The solver's pools, which of its bodies the rows move, and, when rows are solved four at a time,
// the order: groups of four rows that share no moving body, then the rows left over.
struct Rows {
    btAlignedObjectArray<btSolverBody>& bodies;
    const btAlignedObjectArray<char>& moves;
    btConstraintArray& contacts;
    btConstraintArray& friction;
    btConstraintArray& rolling;
    Schedule* contactOrder = nullptr;
    Schedule* frictionOrder = nullptr;
    /// Friction rows a contact where the friction groups follow the contact groups, else 0.
    int frictionDirections = 0;
    /// Whether every body the rows move has linear and angular factors of 1.
    bool unitFactors = false;

    template <bool kUpperLimit, Pass P>
    float solve(const btSolverConstraint& c) {
        int a = c.m_solverBodyIdA, b = c.m_solverBodyIdB;
        if (unitFactors) return solveRow<kUpperLimit, P, true>(bodies[a], bodies[b], c, moves[a], moves[b]);
        return solveRow<kUpperLimit, P>(bodies[a], bodies[b], c, moves[a], moves[b]);
    }
};

}  // namespace detail

namespace {

using detail::Rows;
using detail::Schedule;

// A friction row's limits, from the normal impulse of its contact as it stands; false while the
// contact pushes nothing, when the row is left as it is.
inline bool setFrictionLimits(btSolverConstraint& f, const btConstraintArray& contacts) {
    btScalar total = contacts[f.m_frictionIndex].m_appliedImpulse;
    if (!(total > 0)) return false;
    f.m_lowerLimit = -(f.m_friction * total);
    f.m_upperLimit = f.m_friction * total;
    return true;
}

#if defined(__SSE2__)
// The largest of the changes a group made, lane by lane, for Progress::Change.
inline __m128 absOf(__m128 x) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
}
inline btScalar largestLane(__m128 x) {
    x = _mm_max_ps(x, _mm_movehl_ps(x, x));
    return _mm_cvtss_f32(_mm_max_ss(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1))));
}

// The contact groups of a pass, each written back to its rows: the friction rows and the rolling
// rows read their contacts' impulses.
template <Progress R>
btScalar solveContactGroups(Rows& rows, std::vector<detail::Group>& groups) {
    btScalar worst = 0;
    __m128 largest = _mm_setzero_ps();
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (detail::Group& g : groups) {
        __m128 delta = solveFour<false>(rows.bodies, g, all, _mm_load_ps(g.lower), _mm_setzero_ps());
        for (int i = 0; i < 4; ++i) rows.contacts[g.row[i]].m_appliedImpulse = g.applied[i];
        if constexpr (R == Progress::Change) {
            largest = _mm_max_ps(largest, absOf(delta));
        } else {
            alignas(16) float d[4];
            _mm_store_ps(d, delta);
            for (int i = 0; i < 4; ++i) worst = std::max(worst, progressOf<R>(rows.contacts[g.row[i]], d[i]));
        }
    }
    if constexpr (R == Progress::Change) worst = largestLane(largest);
    return worst;
}

// The friction groups of a pass. Their impulses stay in the groups until the finish: nothing else
// reads them while the rows are solved. Where the groups follow the contact groups (`directions`
// rows a contact), the limits come from those groups' lanes, four at once.
template <Progress R>
btScalar solveFrictionGroups(Rows& rows, std::vector<detail::Group>& groups,
                             const std::vector<detail::Group>& contactGroups, int directions) {
    btScalar worst = 0;
    __m128 largest = _mm_setzero_ps();
    const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        detail::Group& g = groups[k];
        __m128 total;
        if (directions > 0) {
            total = _mm_load_ps(contactGroups[k / static_cast<std::size_t>(directions)].applied);
        } else {
            alignas(16) float t[4];
            for (int i = 0; i < 4; ++i) t[i] = rows.contacts[g.contact[i]].m_appliedImpulse;
            total = _mm_load_ps(t);
        }
        // As setFrictionLimits: a lane whose contact pushes nothing is left as it is.
        __m128 on = _mm_cmpgt_ps(total, zero);
        __m128 upper = _mm_mul_ps(_mm_load_ps(g.friction), total);
        __m128 delta = solveFour<true>(rows.bodies, g, on, _mm_xor_ps(upper, sign), upper);
        if constexpr (R == Progress::Change) {
            largest = _mm_max_ps(largest, absOf(delta));
        } else {
            alignas(16) float d[4];
            _mm_store_ps(d, delta);
            const int active = _mm_movemask_ps(on);
            for (int i = 0; i < 4; ++i)
                if ((active >> i) & 1) worst = std::max(worst, progressOf<R>(rows.friction[g.row[i]], d[i]));
        }
    }
    if constexpr (R == Progress::Change) worst = largestLane(largest);
    return worst;
}
#endif

// One velocity iteration over the contact rows, then the friction rows, then the rolling-friction
// rows, each bounded by the normal impulse of its contact as it stands: Bullet's passes, in its
// order, or with each pass's grouped rows after the others.
template <Progress R>
btScalar solveContactRows(Rows& rows) {
    btScalar worst = 0;
#if defined(__SSE2__)
    if (rows.contactOrder) {
        for (int i : rows.contactOrder->single) {
            const btSolverConstraint& c = rows.contacts[i];
            worst = std::max(worst, progressOf<R>(c, rows.solve<false, Pass::Velocity>(c)));
        }
        worst = std::max(worst, solveContactGroups<R>(rows, rows.contactOrder->groups));
        for (int i : rows.frictionOrder->single) {
            btSolverConstraint& f = rows.friction[i];
            if (!setFrictionLimits(f, rows.contacts)) continue;
            worst = std::max(worst, progressOf<R>(f, rows.solve<true, Pass::Velocity>(f)));
        }
        worst = std::max(worst, solveFrictionGroups<R>(rows, rows.frictionOrder->groups,
                                                       rows.contactOrder->groups, rows.frictionDirections));
    } else
#endif
    {
        for (int i = 0, n = rows.contacts.size(); i < n; ++i) {
            const btSolverConstraint& c = rows.contacts[i];
            worst = std::max(worst, progressOf<R>(c, rows.solve<false, Pass::Velocity>(c)));
        }
        for (int i = 0, n = rows.friction.size(); i < n; ++i) {
            btSolverConstraint& f = rows.friction[i];
            if (!setFrictionLimits(f, rows.contacts)) continue;
            worst = std::max(worst, progressOf<R>(f, rows.solve<true, Pass::Velocity>(f)));
        }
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

// A group's rows as the lanes read them.
void packGroup(const btConstraintArray& pool, const btAlignedObjectArray<btSolverBody>& bodies,
               const int (&rows)[4], detail::Group& g) {
    const btSolverConstraint* c[4] = {&pool[rows[0]], &pool[rows[1]], &pool[rows[2]], &pool[rows[3]]};
    for (int i = 0; i < 4; ++i) {
        g.row[i] = rows[i];
        g.bodyA[i] = c[i]->m_solverBodyIdA;
        g.bodyB[i] = c[i]->m_solverBodyIdB;
        g.contact[i] = c[i]->m_frictionIndex;
        g.applied[i] = c[i]->m_appliedImpulse;
        g.jacDiagInv[i] = c[i]->m_jacDiagABInv;
        g.cfm[i] = c[i]->m_cfm;
        g.rhs[i] = c[i]->m_rhs;
        g.lower[i] = c[i]->m_lowerLimit;
        g.friction[i] = c[i]->m_friction;
    }
#if defined(__SSE2__)
    // Four vectors turned into three lanes at once: the same products, so the same bits.
    auto put = [](float(&to)[3][4], const Lanes& l) {
        _mm_store_ps(to[0], l.x);
        _mm_store_ps(to[1], l.y);
        _mm_store_ps(to[2], l.z);
    };
#define CP_ROWS(member) gather(c[0]->member, c[1]->member, c[2]->member, c[3]->member)
#define CP_MASS(side)                                                                                \
    gather(bodies[c[0]->side].m_invMass, bodies[c[1]->side].m_invMass, bodies[c[2]->side].m_invMass, \
           bodies[c[3]->side].m_invMass)
    const Lanes normal1 = CP_ROWS(m_contactNormal1), normal2 = CP_ROWS(m_contactNormal2);
    put(g.normal1, normal1);
    put(g.normal2, normal2);
    put(g.cross1, CP_ROWS(m_relpos1CrossNormal));
    put(g.cross2, CP_ROWS(m_relpos2CrossNormal));
    put(g.angular1, CP_ROWS(m_angularComponentA));
    put(g.angular2, CP_ROWS(m_angularComponentB));
    const Lanes mass1 = CP_MASS(m_solverBodyIdA), mass2 = CP_MASS(m_solverBodyIdB);
    put(g.linear1, {_mm_mul_ps(normal1.x, mass1.x), _mm_mul_ps(normal1.y, mass1.y),
                    _mm_mul_ps(normal1.z, mass1.z), normal1.w});
    put(g.linear2, {_mm_mul_ps(normal2.x, mass2.x), _mm_mul_ps(normal2.y, mass2.y),
                    _mm_mul_ps(normal2.z, mass2.z), normal2.w});
#undef CP_MASS
#undef CP_ROWS
#else
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            g.normal1[k][i] = c[i]->m_contactNormal1[k];
            g.normal2[k][i] = c[i]->m_contactNormal2[k];
            g.cross1[k][i] = c[i]->m_relpos1CrossNormal[k];
            g.cross2[k][i] = c[i]->m_relpos2CrossNormal[k];
            g.angular1[k][i] = c[i]->m_angularComponentA[k];
            g.angular2[k][i] = c[i]->m_angularComponentB[k];
            g.linear1[k][i] = c[i]->m_contactNormal1[k] * bodies[c[i]->m_solverBodyIdA].m_invMass[k];
            g.linear2[k][i] = c[i]->m_contactNormal2[k] * bodies[c[i]->m_solverBodyIdB].m_invMass[k];
        }
#endif
}

// Bullet sets up each contact's friction rows one after the other (one or two, the same for every
// contact), between the same bodies: they group as their contacts do. False, with `out` unfinished,
// where the rows are laid out otherwise.
bool scheduleFriction(const btConstraintArray& friction, const btConstraintArray& contacts,
                      const btAlignedObjectArray<btSolverBody>& bodies, const Schedule& byContact,
                      Schedule& out) {
    out.groups.clear();
    out.single.clear();
    const int n = contacts.size();
    if (n == 0 || friction.size() % n != 0) return friction.size() == 0;
    const int directions = friction.size() / n;
    for (const detail::Group& c : byContact.groups) {
        for (int j = 0; j < directions; ++j) {
            int rows[4];
            for (int i = 0; i < 4; ++i) rows[i] = c.row[i] * directions + j;
            const detail::Group& g = out.groups.emplace_back();
            packGroup(friction, bodies, rows, out.groups.back());
            for (int i = 0; i < 4; ++i)
                if (g.contact[i] != c.row[i]) return false;
        }
    }
    for (int c : byContact.single)
        for (int j = 0; j < directions; ++j) {
            if (friction[c * directions + j].m_frictionIndex != c) return false;
            out.single.push_back(c * directions + j);
        }
    return true;
}

// Groups rows between two moving bodies four by four so that no body appears twice in a group,
// keeping a few groups open at once; rows that fit in none of them are left over, and so are the
// rows of groups never filled and the rows against a fixed body.
void scheduleRows(const btConstraintArray& pool, const btAlignedObjectArray<btSolverBody>& bodies,
                  const btAlignedObjectArray<char>& moves, Schedule& out, std::vector<std::uint8_t>& openIn) {
    constexpr int kOpen = 8;
    struct Group {
        int rows[4];
        int count = 0;
    } open[kOpen];
    out.groups.clear();
    out.single.clear();
    openIn.assign(static_cast<std::size_t>(moves.size()), 0);
    auto bodiesOf = [&](int row, int(&ids)[2]) {
        const btSolverConstraint& c = pool[row];
        ids[0] = moves[c.m_solverBodyIdA] ? c.m_solverBodyIdA : -1;
        ids[1] = moves[c.m_solverBodyIdB] ? c.m_solverBodyIdB : -1;
    };
    for (int r = 0, n = pool.size(); r < n; ++r) {
        int ids[2];
        bodiesOf(r, ids);
        // Rows against the board, its walls and the pusher keep Bullet's order, ahead of the groups:
        // solved after a pile's rows between coins, they let the pile press a coin through a wall.
        if (ids[0] < 0 || ids[1] < 0) {
            out.single.push_back(r);
            continue;
        }
        std::uint8_t busy = 0;
        for (int id : ids)
            if (id >= 0) busy |= openIn[static_cast<std::size_t>(id)];
        int g = 0;
        while (g < kOpen && (open[g].count == 0 || (busy >> g) & 1u)) ++g;
        if (g == kOpen) {
            g = 0;
            while (g < kOpen && open[g].count != 0) ++g;
        }
        if (g == kOpen) {
            out.single.push_back(r);
            continue;
        }
        open[g].rows[open[g].count++] = r;
        for (int id : ids)
            if (id >= 0) openIn[static_cast<std::size_t>(id)] |= static_cast<std::uint8_t>(1u << g);
        if (open[g].count < 4) continue;
        packGroup(pool, bodies, open[g].rows, out.groups.emplace_back());
        for (int row : open[g].rows) {
            int rowIds[2];
            bodiesOf(row, rowIds);
            for (int id : rowIds)
                if (id >= 0) openIn[static_cast<std::size_t>(id)] &= static_cast<std::uint8_t>(~(1u << g));
        }
        open[g].count = 0;
    }
    for (const Group& group : open)
        for (int i = 0; i < group.count; ++i) out.single.push_back(group.rows[i]);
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
    Rows rows{m_tmpSolverBodyPool, moves_, m_tmpSolverContactConstraintPool,
              m_tmpSolverContactFrictionConstraintPool, m_tmpSolverContactRollingFrictionConstraintPool};
    rows.unitFactors = unitFactors_;
    if (batched_) {
        rows.contactOrder = &contactOrder_;
        rows.frictionOrder = &frictionOrder_;
        rows.frictionDirections = frictionDirections_;
    }
    return rows;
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
    const btVector3 unit(1, 1, 1);
    unitFactors_ = true;
    for (int i = 0, n = m_tmpSolverBodyPool.size(); i < n; ++i) {
        const btSolverBody& s = m_tmpSolverBodyPool[i];
        moves_[i] = s.m_originalBody && s.m_originalBody->getInvMass() != 0;
        if (moves_[i] && !(s.m_linearFactor == unit && s.m_angularFactor == unit)) unitFactors_ = false;
    }
    // The groups leave out the bodies' linear and angular factors, which no body here has.
    batched_ =
        fourRowsAtOnce && solverRowsUseSimd() && m_tmpSolverContactConstraintPool.size() >= groupFromRows;
    for (int i = 0, n = m_tmpSolverBodyPool.size(); batched_ && i < n; ++i)
        batched_ =
            m_tmpSolverBodyPool[i].m_linearFactor == unit && m_tmpSolverBodyPool[i].m_angularFactor == unit;
    frictionDirections_ = 0;
    frictionInGroups_ = false;
    if (batched_) {
        scheduleRows(m_tmpSolverContactConstraintPool, m_tmpSolverBodyPool, moves_, contactOrder_, openIn_);
        if (scheduleFriction(m_tmpSolverContactFrictionConstraintPool, m_tmpSolverContactConstraintPool,
                             m_tmpSolverBodyPool, contactOrder_, frictionOrder_)) {
            const int contacts = m_tmpSolverContactConstraintPool.size();
            frictionDirections_ =
                contacts > 0 ? m_tmpSolverContactFrictionConstraintPool.size() / contacts : 0;
        } else {
            scheduleRows(m_tmpSolverContactFrictionConstraintPool, m_tmpSolverBodyPool, moves_,
                         frictionOrder_, openIn_);
        }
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
    frictionInGroups_ = batched_;
    if (info.m_leastSquaresResidualThreshold > 0) return solveContactRows<Progress::Residual>(rows);
    return solveContactRows<Progress::Change>(rows);
}

btScalar ContactSolver::solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                                      const btContactSolverInfo& info) {
    // The friction groups kept their impulses; Bullet's finish stores them for warm starting.
    if (frictionInGroups_)
        for (const detail::Group& g : frictionOrder_.groups)
            for (int i = 0; i < 4; ++i)
                m_tmpSolverContactFrictionConstraintPool[g.row[i]].m_appliedImpulse = g.applied[i];
    frictionInGroups_ = false;
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, info);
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

namespace {

// Whether Bullet's set-up would do anything to a manifold's rows beyond plain contacts and their
// friction: those manifolds keep Bullet's own set-up.
bool plainContacts(const btPersistentManifold& m) {
    constexpr int kAnisotropic =
        btCollisionObject::CF_ANISOTROPIC_FRICTION | btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION;
    if (m.getBody0()->hasAnisotropicFriction(kAnisotropic) ||
        m.getBody1()->hasAnisotropicFriction(kAnisotropic))
        return false;
    constexpr int kOwnRows = BT_CONTACT_FLAG_HAS_CONTACT_CFM | BT_CONTACT_FLAG_HAS_CONTACT_ERP |
                             BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING | BT_CONTACT_FLAG_FRICTION_ANCHOR;
    for (int j = 0, n = m.getNumContacts(); j < n; ++j) {
        const btManifoldPoint& cp = m.getContactPoint(j);
        if (cp.m_combinedRollingFriction > 0 || (cp.m_contactPointFlags & kOwnRows)) return false;
    }
    return true;
}

// What a row needs of one of its bodies, read once a manifold. A fixed body's stay zero.
struct RowBody {
    bool rigid = false;
    btScalar invMass = 0;
    M invInertia;
    V invMasses = zeroV(), angularFactor = zeroV(), linear = zeroV(), angular = zeroV(), force = zeroV(),
      torque = zeroV(), origin = zeroV();

    RowBody(const btSolverBody& s, const btCollisionObject& object)
        : invInertia(mat(btMatrix3x3::getIdentity())) {
        const btRigidBody* rb = s.m_originalBody;
        rigid = rb != nullptr;
        origin = vec(object.getWorldTransform().getOrigin());
        linear = vec(s.m_linearVelocity);
        angular = vec(s.m_angularVelocity);
        invMasses = vec(s.m_invMass);
        if (rigid) {
            force = vec(s.m_externalForceImpulse);
            torque = vec(s.m_externalTorqueImpulse);
            invMass = rb->getInvMass();
            invInertia = mat(rb->getInvInertiaTensorWorld());
            angularFactor = vec(rb->getAngularFactor());
        }
    }
};

}  // namespace

void ContactSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds,
                                    const btContactSolverInfo& info) {
    // Cached friction directions are Bullet's to keep.
    if (!ownRowSetup || (info.m_solverMode & SOLVER_ENABLE_FRICTION_DIRECTION_CACHING)) {
        btSequentialImpulseConstraintSolver::convertContacts(manifolds, numManifolds, info);
        return;
    }
    for (int i = 0; i < numManifolds; ++i) {
        if (plainContacts(*manifolds[i])) {
            const int before = m_tmpSolverContactConstraintPool.size();
            convertPlainContacts(*manifolds[i], info);
            rowCounts_.ownSetup += m_tmpSolverContactConstraintPool.size() - before;
        } else {
            convertContact(manifolds[i], info);
        }
    }
}

// Bullet's convertContact, setupContactConstraint and setupFrictionConstraint for contacts without
// rolling friction, anisotropic friction or a point's own CFM and ERP: every value is computed with
// the same operations in the same order, so the rows are Bullet's to the bit.
void ContactSolver::convertPlainContacts(btPersistentManifold& m, const btContactSolverInfo& info) {
    btCollisionObject& objectA = *const_cast<btCollisionObject*>(m.getBody0());
    btCollisionObject& objectB = *const_cast<btCollisionObject*>(m.getBody1());
    const int idA = getOrInitSolverBody(objectA, info.m_timeStep);
    const int idB = getOrInitSolverBody(objectB, info.m_timeStep);
    btSolverBody& solverA = m_tmpSolverBodyPool[idA];
    btSolverBody& solverB = m_tmpSolverBodyPool[idB];
    // Two fixed bodies do not meet.
    if (solverA.m_invMass.fuzzyZero() && solverB.m_invMass.fuzzyZero()) return;
    const RowBody a(solverA, objectA), b(solverB, objectB);
    const V zero = zeroV();
    const btScalar relaxation = info.m_sor;
    const btScalar invTimeStep = btScalar(1) / info.m_timeStep;
    const btScalar cfm = info.m_globalCfm * invTimeStep;
    const btScalar erp = info.m_erp2;
    const bool warmStart = info.m_solverMode & SOLVER_USE_WARMSTARTING;
    const bool twoDirections = info.m_solverMode & SOLVER_USE_2_FRICTION_DIRECTIONS;
    const bool alongSliding = !(info.m_solverMode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION);
    // Each body's speed as the rows see it: with the step's external impulses (contacts), with the
    // force only (friction), or with neither (the bounce).
    const V pushedLinearA = a.linear + a.force, pushedAngularA = a.angular + a.torque;
    const V pushedLinearB = b.linear + b.force, pushedAngularB = b.angular + b.torque;
    const V frictionLinearA = a.rigid ? pushedLinearA : zero, frictionAngularA = a.rigid ? a.angular : zero;
    const V frictionLinearB = b.rigid ? pushedLinearB : zero, frictionAngularB = b.rigid ? b.angular : zero;
    // The warm start's pushes, summed here as Bullet sums them into the bodies.
    V deltaLinearA = vec(solverA.m_deltaLinearVelocity), deltaAngularA = vec(solverA.m_deltaAngularVelocity);
    V deltaLinearB = vec(solverB.m_deltaLinearVelocity), deltaAngularB = vec(solverB.m_deltaAngularVelocity);
    const V linearFactorA = vec(solverA.m_linearFactor), angularFactorA = vec(solverA.m_angularFactor);
    const V linearFactorB = vec(solverB.m_linearFactor), angularFactorB = vec(solverB.m_angularFactor);
    const btScalar threshold = m.getContactProcessingThreshold();

    auto addFriction = [&](V axis, int contact, const btManifoldPoint& cp, V relA, V relB) {
        btSolverConstraint& f = m_tmpSolverContactFrictionConstraintPool.expandNonInitializing();
        f.m_frictionIndex = contact;
        f.m_solverBodyIdA = idA;
        f.m_solverBodyIdB = idB;
        f.m_friction = cp.m_combinedFriction;
        f.m_originalContactPoint = nullptr;
        f.m_appliedImpulse = 0.f;
        f.m_appliedPushImpulse = 0.f;
        V normal1 = zero, cross1 = zero, angular1 = zero, normal2 = zero, cross2 = zero, angular2 = zero;
        btScalar denomA = 0.f, denomB = 0.f;
        if (a.rigid) {
            normal1 = axis;
            cross1 = cross(relA, axis);
            angular1 = a.invInertia * cross1 * a.angularFactor;
            denomA = a.invMass + dot(axis, cross(angular1, relA));
        }
        if (b.rigid) {
            normal2 = -axis;
            cross2 = cross(relB, normal2);
            angular2 = b.invInertia * cross2 * b.angularFactor;
            denomB = b.invMass + dot(axis, cross(-angular2, relB));
        }
        put(f.m_contactNormal1, normal1);
        put(f.m_relpos1CrossNormal, cross1);
        put(f.m_angularComponentA, angular1);
        put(f.m_contactNormal2, normal2);
        put(f.m_relpos2CrossNormal, cross2);
        put(f.m_angularComponentB, angular2);
        f.m_jacDiagABInv = relaxation / (denomA + denomB);
        const btScalar velA = dot(normal1, frictionLinearA) + dot(cross1, frictionAngularA);
        const btScalar velB = dot(normal2, frictionLinearB) + dot(cross2, frictionAngularB);
        const btScalar relVel = velA + velB;
        const btScalar velocityError = btScalar(0) - relVel;
        f.m_rhs = btScalar(0) + velocityError * f.m_jacDiagABInv;
        f.m_rhsPenetration = 0.f;
        f.m_cfm = 0;
        f.m_lowerLimit = -f.m_friction;
        f.m_upperLimit = f.m_friction;
    };

    for (int j = 0, points = m.getNumContacts(); j < points; ++j) {
        btManifoldPoint& cp = m.getContactPoint(j);
        if (!(cp.getDistance() <= threshold)) continue;
        const int contact = m_tmpSolverContactConstraintPool.size();
        btSolverConstraint& c = m_tmpSolverContactConstraintPool.expandNonInitializing();
        c.m_solverBodyIdA = idA;
        c.m_solverBodyIdB = idB;
        c.m_originalContactPoint = &cp;
        const V normal = vec(cp.m_normalWorldOnB);
        const V relA = vec(cp.getPositionWorldOnA()) - a.origin;
        const V relB = vec(cp.getPositionWorldOnB()) - b.origin;
        const V pointA = a.rigid ? pushedLinearA + cross(pushedAngularA, relA) : zero;
        const V pointB = b.rigid ? pushedLinearB + cross(pushedAngularB, relB) : zero;
        const V sliding = pointA - pointB;
        const btScalar slidingAlong = dot(normal, sliding);

        // The contact row.
        const V torqueA = cross(relA, normal), torqueB = cross(relB, normal);
        V normal1 = zero, cross1 = zero, angular1 = zero, normal2 = zero, cross2 = zero, angular2 = zero;
        btScalar denomA = 0.f, denomB = 0.f;
        if (a.rigid) {
            angular1 = a.invInertia * torqueA * a.angularFactor;
            denomA = a.invMass + dot(normal, cross(angular1, relA));
            normal1 = normal;
            cross1 = torqueA;
        }
        if (b.rigid) {
            angular2 = b.invInertia * -torqueB * b.angularFactor;
            denomB = b.invMass + dot(normal, cross(-angular2, relB));
            normal2 = -normal;
            cross2 = -torqueB;
        }
        const btScalar jacobian = relaxation / (denomA + denomB + cfm);
        c.m_jacDiagABInv = jacobian;
        put(c.m_contactNormal1, normal1);
        put(c.m_relpos1CrossNormal, cross1);
        put(c.m_angularComponentA, angular1);
        put(c.m_contactNormal2, normal2);
        put(c.m_relpos2CrossNormal, cross2);
        put(c.m_angularComponentB, angular2);
        const btScalar penetration = cp.getDistance() + info.m_linearSlop;
        const V bounceA = a.rigid ? a.linear + cross(a.angular, relA) : zero;
        const V bounceB = b.rigid ? b.linear + cross(b.angular, relB) : zero;
        const btScalar approach = dot(normal, bounceA - bounceB);
        c.m_friction = cp.m_combinedFriction;
        btScalar restitution = btFabs(approach) < info.m_restitutionVelocityThreshold
                                   ? btScalar(0)
                                   : cp.m_combinedRestitution * -approach;
        if (restitution <= btScalar(0.)) restitution = 0.f;
        btScalar applied = 0.f;
        if (warmStart) {
            applied = cp.m_appliedImpulse * info.m_warmstartingFactor;
            if (a.rigid) {
                deltaLinearA = deltaLinearA + normal1 * a.invMasses * applied * linearFactorA;
                deltaAngularA = deltaAngularA + angular1 * (angularFactorA * applied);
            }
            if (b.rigid) {
                const btScalar back = -applied;
                deltaLinearB = deltaLinearB + -normal2 * b.invMasses * back * linearFactorB;
                deltaAngularB = deltaAngularB + -angular2 * (angularFactorB * back);
            }
        }
        c.m_appliedImpulse = applied;
        c.m_appliedPushImpulse = 0.f;
        const btScalar velA = dot(normal1, pushedLinearA) + dot(cross1, pushedAngularA);
        const btScalar velB = dot(normal2, pushedLinearB) + dot(cross2, pushedAngularB);
        const btScalar relVel = velA + velB;
        btScalar positionalError = 0.f;
        btScalar velocityError = restitution - relVel;
        if (penetration > 0)
            velocityError -= penetration * invTimeStep;
        else
            positionalError = -penetration * erp * invTimeStep;
        const btScalar penetrationImpulse = positionalError * jacobian;
        const btScalar velocityImpulse = velocityError * jacobian;
        if (!info.m_splitImpulse || penetration > info.m_splitImpulsePenetrationThreshold) {
            c.m_rhs = penetrationImpulse + velocityImpulse;
            c.m_rhsPenetration = 0.f;
        } else {
            c.m_rhs = velocityImpulse;
            c.m_rhsPenetration = penetrationImpulse;
        }
        c.m_cfm = cfm * jacobian;
        c.m_lowerLimit = 0;
        c.m_upperLimit = 1e10f;

        // Its friction rows, right behind the ones of the contact before.
        c.m_frictionIndex = m_tmpSolverContactFrictionConstraintPool.size();
        V direction = sliding - normal * slidingAlong;
        const btScalar slidingSquared = dot(direction, direction);
        if (alongSliding && slidingSquared > SIMD_EPSILON) {
            direction = direction * (1.f / btSqrt(slidingSquared));
            put(cp.m_lateralFrictionDir1, direction);
            addFriction(direction, contact, cp, relA, relB);
            if (twoDirections) {
                cp.m_lateralFrictionDir2 = cp.m_lateralFrictionDir1.cross(cp.m_normalWorldOnB);
                cp.m_lateralFrictionDir2.normalize();
                addFriction(vec(cp.m_lateralFrictionDir2), contact, cp, relA, relB);
            }
        } else {
            btPlaneSpace1(cp.m_normalWorldOnB, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
            addFriction(vec(cp.m_lateralFrictionDir1), contact, cp, relA, relB);
            if (twoDirections) {
                addFriction(vec(cp.m_lateralFrictionDir2), contact, cp, relA, relB);
                if (!alongSliding) cp.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
            }
        }
    }
    if (a.rigid) {
        put(solverA.m_deltaLinearVelocity, deltaLinearA);
        put(solverA.m_deltaAngularVelocity, deltaAngularA);
    }
    if (b.rigid) {
        put(solverB.m_deltaLinearVelocity, deltaLinearB);
        put(solverB.m_deltaAngularVelocity, deltaAngularB);
    }
}

}  // namespace cp
