#pragma once
// The world's contact solver: Bullet's sequential impulse solver with its inner loop made cheap.
// Debian's Linux build of Bullet solves each row through two calls into scalar code and a division
// in double precision; a pile of coins has tens of thousands of rows solved ten times a step. Here
// the rows run in SSE (scalar where the build has none), inlined into one loop over the contact,
// friction and rolling-friction rows, and the penetration pass visits only the rows that penetrate.
// Contact and friction rows between two moving bodies that share no body are solved four at a time,
// one in each SSE lane, after the rest (rows against the board, its walls and the pusher first, in
// Bullet's order): each row with Bullet's arithmetic, only their order differs from Bullet's.
// With `fourRowsAtOnce` off the rows go in Bullet's order, and the result is Bullet's to the bit
// unless a resting depth is set. Joints, a shuffled order and interleaved rows go through Bullet's
// loop, with the same rows installed as its row solvers.
//
// Only platform sources include this (it includes Bullet).

#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

#include <cstdint>
#include <vector>

namespace cp {

namespace detail {
struct Rows;
/// Four rows that share no moving body, laid out lane by lane for the solver.
struct alignas(16) Group {
    float normal1[3][4], normal2[3][4], cross1[3][4], cross2[3][4];
    /// Each row's linear push on a body per unit of impulse (its normal times the inverse mass),
    /// and its angular one.
    float linear1[3][4], linear2[3][4], angular1[3][4], angular2[3][4];
    float applied[4], jacDiagInv[4], cfm[4], rhs[4], lower[4], friction[4];
    int row[4], bodyA[4], bodyB[4], contact[4];
};
/// An order of a pool's rows: the groups of four, then the rows left over one by one.
struct Schedule {
    std::vector<Group> groups;
    std::vector<int> single;
};
}  // namespace detail

/// One row of the solver, as Bullet's row-solver setters take it.
using SolverRow = btScalar (*)(btSolverBody&, btSolverBody&, const btSolverConstraint&);

/// The rows this solver installs: a row between limits, one with a lower limit only, and the
/// penetration row of the split-impulse pass.
SolverRow genericSolverRow();
SolverRow lowerLimitSolverRow();
SolverRow penetrationSolverRow();
/// Whether the rows above run in SSE in this build.
bool solverRowsUseSimd();

class ContactSolver : public btSequentialImpulseConstraintSolver {
  public:
    ContactSolver();

    /// Depth a contact may keep without being pushed out (0: Bullet's push-out of every bit of
    /// depth). The push-out is speed that outlasts the step: in a deep pile, pushing out the last
    /// millimetres makes every coin tremble. Unlike Bullet's slop, a contact within this depth is
    /// still held where it is, so nothing sinks into it.
    float restingDepth = 0;
    /// Depth in a static or kinematic collider beyond which the push-out (without speed) takes all
    /// of the excess in one step instead of its usual share (0: never). A pile pressing a coin into
    /// a wall outpushes a share, step after step.
    float fixedDepth = 0;
    /// Whether depth between two moving bodies may go to the split-impulse pass, as in Bullet, or
    /// is always pushed out by the velocity solve. The split pass moves bodies along the contact
    /// normal with no friction to hold them: in a pile, coins pushed out over their tilted
    /// neighbours slide sideways, and the whole pile creeps. Against a static or kinematic collider
    /// a deep contact still goes to the split pass, which pushes out without speed.
    bool splitBetweenBodies = true;
    /// Without splitBetweenBodies, a body's contacts still go to the split pass for this many steps
    /// after the one it arrived at (its user index 2, set by the world): bodies placed inside one
    /// another come apart there, where the velocity solve would throw them apart.
    int newcomerSteps = 0;
    /// Contact and friction rows between moving bodies are solved four at a time (with SSE2), in
    /// groups that share no body, after the rest; each row does Bullet's arithmetic, only the order
    /// differs. Off: Bullet's order, and Bullet's result to the bit.
    bool fourRowsAtOnce = true;
    /// ...from this many contact rows in one solve. On a board of a hundred coins, whose rows are
    /// mostly against the board, the grouped order leaves more coins awake between strokes (93 of
    /// 100 instead of 80), which costs more than the groups save.
    int groupFromRows = 1500;
    /// Contact and friction rows are set up here, a manifold at a time, with Bullet's arithmetic
    /// (the same rows to the bit). Off, or for a manifold with rolling friction, anisotropic
    /// friction, its own CFM, ERP or stiffness, or a friction anchor: Bullet's own set-up.
    bool ownRowSetup = true;
    /// The step being solved, counted as the arrivals are.
    std::uint32_t step = 0;

    /// Rows set up since the last `resetCounts`, by kind: a step's islands are solved in batches.
    struct RowCounts {
        int contact = 0, friction = 0, rolling = 0;
        /// Contact rows set up here rather than by Bullet (see ownRowSetup).
        int ownSetup = 0;
    };
    const RowCounts& rowCounts() const { return rowCounts_; }
    void resetCounts() { rowCounts_ = {}; }

  protected:
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                          btPersistentManifold** manifolds, int numManifolds,
                                          btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info,
                                          btIDebugDraw* debugDrawer) override;
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                  btPersistentManifold** manifolds, int numManifolds,
                                  btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;
    void solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                       btPersistentManifold** manifolds, int numManifolds,
                                                       btTypedConstraint** constraints, int numConstraints,
                                                       const btContactSolverInfo& info,
                                                       btIDebugDraw* debugDrawer) override;
    btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                           const btContactSolverInfo& info) override;
    void convertContacts(btPersistentManifold** manifolds, int numManifolds,
                         const btContactSolverInfo& info) override;

  private:
    RowCounts rowCounts_;
    /// Whether rows leave a solver body as it is: static, kinematic, or a sleeper standing in.
    bool fixed(int solverBody) const;
    bool newcomer(int solverBody) const;
    void installRows();
    /// Bullet's rows of a manifold of plain contacts, set up in one pass over its points.
    void convertPlainContacts(btPersistentManifold& manifold, const btContactSolverInfo& info);
    detail::Rows pools();
    /// Contact rows with a penetration to push out, refilled at each set-up.
    btAlignedObjectArray<int> penetrating_;
    /// Per solver body: whether rows move it (kinematic and static bodies stay as they are).
    btAlignedObjectArray<char> moves_;
    /// This solve's order of the rows, when solved four at a time.
    bool batched_ = false;
    detail::Schedule contactOrder_, frictionOrder_;
    /// Friction rows a contact when the friction groups follow the contact groups, else 0.
    int frictionDirections_ = 0;
    /// Whether every body the rows move has linear and angular factors of 1.
    bool unitFactors_ = false;
    /// Whether this solve's friction groups hold impulses the pool has yet to get.
    bool frictionInGroups_ = false;
    std::vector<std::uint8_t> openIn_;
};

}  // namespace cp
