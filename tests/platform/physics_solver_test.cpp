// The world's contact solver against Bullet's own: row by row, and over a pile of resting boxes.

#include "platform/physics_solver.hpp"

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace cp {
namespace {

// Bullet's scalar rows, including the penetration row it keeps to itself.
struct ScalarRows : btSequentialImpulseConstraintSolver {
    // Calling this needs a solver object, since Bullet exposes these functions through members;
    // the one made in the test does nothing but hand them out.
    SolverRow generic() { return getScalarConstraintRowSolverGeneric(); }
    SolverRow lowerLimit() { return getScalarConstraintRowSolverLowerLimit(); }
    // Protected in Bullet's class with no getter, which is why this struct derives from the
    // solver.
    SolverRow penetration() { return m_resolveSplitPenetrationImpulse; }
};

// An aggregate, so the initialisers in the table must follow this field order; the two defaulted
// fields at the end may be left out.
struct RowCase {
    std::string name;
    /// Which row: a generic one between limits, a lower limit only, or a penetration row.
    enum Kind { Generic, LowerLimit, Penetration } kind;
    // `applied` seeds both the contact impulse and the push impulse, and the limits bound the
    // accumulated impulse, not the change one call makes.
    float rhs, applied, lower, upper;
    /// The second body is static (no rigid body behind it).
    bool staticB = false;
    // Only a penetration row reads this as its target. At zero Bullet's row returns at once, which
    // the last case relies on.
    float rhsPenetration = 0;
};

// Two bodies in a contact whose normal is tilted, with velocities already moved by earlier rows.
struct RowFixture {
    // Declared before the bodies that point to it, so it is destroyed after them.
    btSphereShape shape{0.5f};
    // Bullet's rows skip applying an impulse to a solver body whose original body is null, so a
    // moving body needs a real one here.
    std::unique_ptr<btRigidBody> rigidA, rigidB;
    btSolverBody a{}, b{};
    btSolverConstraint row{};

    // Builds the same state each time from the same case, so two fixtures can be given to two
    // solvers and compared afterwards.
    explicit RowFixture(const RowCase& c) {
        btVector3 inertia;
        shape.calculateLocalInertia(1, inertia);
        rigidA = std::make_unique<btRigidBody>(1.0f, nullptr, &shape, inertia);
        rigidB = std::make_unique<btRigidBody>(2.0f, nullptr, &shape, inertia);
        auto body = [](btSolverBody& s, btRigidBody* rb, float invMass, btVector3 lin, btVector3 ang) {
            s.m_originalBody = rb;
            s.m_invMass = btVector3(invMass, invMass, invMass);
            // Factors other than 1, on a different axis for linear and angular motion, make a row
            // that drops or swaps them give a different result.
            s.m_linearFactor = btVector3(1, 1, 0.5f);
            s.m_angularFactor = btVector3(1, 0.75f, 1);
            s.m_deltaLinearVelocity = lin;
            s.m_deltaAngularVelocity = ang;
            // The push and turn velocities are scaled differently from the delta ones, so a row
            // that reads or writes the wrong pair shows up in the comparison.
            s.m_pushVelocity = lin * 0.5f;
            s.m_turnVelocity = ang * -0.25f;
        };
        body(a, rigidA.get(), 1.0f, {0.3f, -1.2f, 0.1f}, {0.5f, 0.2f, -0.7f});
        // With no original body, no mass and no velocity, body b adds nothing to the relative
        // speed and must come out unchanged.
        if (c.staticB)
            body(b, nullptr, 0.0f, {0, 0, 0}, {0, 0, 0});
        else
            body(b, rigidB.get(), 0.5f, {-0.2f, 0.4f, 0.0f}, {-0.1f, 0.3f, 0.6f});
        btVector3 n = btVector3(0.2f, 1.0f, -0.1f).normalized();
        row.m_contactNormal1 = n;
        row.m_contactNormal2 = -n;
        // These vectors are not derived from the sphere or from each other. Both solvers get the
        // same numbers, so they need only be uneven enough to expose a mixed-up component.
        row.m_relpos1CrossNormal = btVector3(0.05f, -0.3f, 0.21f);
        row.m_relpos2CrossNormal = btVector3(-0.12f, 0.07f, 0.33f);
        row.m_angularComponentA = btVector3(0.4f, -0.8f, 0.6f);
        row.m_angularComponentB = btVector3(-0.3f, 0.2f, 0.9f);
        // Turns relative speed into impulse. In the moving cases the delta velocities give about
        // -1.425 along the row, which adds 1.425 * 0.37, or 0.527, to the impulse.
        row.m_jacDiagABInv = 0.37f;
        // Softens the row by the impulse already applied: with 0.1 applied it takes 0.001 off the
        // change.
        row.m_cfm = 0.01f;
        row.m_rhs = c.rhs;
        row.m_rhsPenetration = c.rhsPenetration;
        row.m_appliedImpulse = c.applied;
        row.m_appliedPushImpulse = c.applied;
        row.m_lowerLimit = c.lower;
        row.m_upperLimit = c.upper;
    }
};

// The rows do Bullet's arithmetic in Bullet's order, so they agree to the bit.
void expectSame(const btVector3& got, const btVector3& want, const std::string& what) {
    // Exact comparison without a tolerance. The unused fourth component is left out; zero and
    // minus zero count as equal, and a NaN fails even against a NaN.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], want[i]) << what << " [" << i << "]";
}

TEST(ContactSolverRows, GiveBulletsImpulsesRowByRow) {
    // Traced for the generic rows with two moving bodies: the change is rhs - 0.001 + 0.527. An
    // rhs of 0.8 accumulates about 1.43, inside the limit of 2; 5 reaches about 5.63 and is cut to
    // 0.5; -5 reaches about -4.37 and is cut to -0.5. The pulling contact reaches about -2.18, so
    // it stops at 0 and gives back just the 0.3 it had applied.
    const std::vector<RowCase> cases = {
        {"between limits", RowCase::Generic, 0.8f, 0.1f, -2.0f, 2.0f},
        {"hits the upper limit", RowCase::Generic, 5.0f, 0.1f, -0.5f, 0.5f},
        {"hits the lower limit", RowCase::Generic, -5.0f, 0.1f, -0.5f, 0.5f},
        {"limits of zero width", RowCase::Generic, 1.0f, 0.0f, 0.0f, 0.0f},
        {"against a static body", RowCase::Generic, 0.6f, 0.2f, -1.0f, 1.0f, true},
        {"contact pushing", RowCase::LowerLimit, 1.5f, 0.3f, 0.0f, 1e30f},
        {"contact pulling stops at zero", RowCase::LowerLimit, -3.0f, 0.3f, 0.0f, 1e30f},
        {"contact with a static body", RowCase::LowerLimit, 0.9f, 0.0f, 0.0f, 1e30f, true},
        {"penetration pushed out", RowCase::Penetration, 0.0f, 0.05f, 0.0f, 1e30f, false, 0.4f},
        {"penetration pulling stops at zero", RowCase::Penetration, 0.0f, 0.05f, 0.0f, 1e30f, false, -2.0f},
        {"no penetration leaves the bodies", RowCase::Penetration, 0.0f, 0.05f, 0.0f, 1e30f, false, 0.0f},
    };
    ScalarRows bullet;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both selections must map a kind to the same sort of row; a new kind needs a branch in
        // each, as the last branch takes whatever is left.
        SolverRow theirs = c.kind == RowCase::Generic      ? bullet.generic()
                           : c.kind == RowCase::LowerLimit ? bullet.lowerLimit()
                                                           : bullet.penetration();
        SolverRow ours = c.kind == RowCase::Generic      ? genericSolverRow()
                         : c.kind == RowCase::LowerLimit ? lowerLimitSolverRow()
                                                         : penetrationSolverRow();
        // The rows change bodies and impulses in place, so each solver needs a fixture of its own.
        RowFixture want(c), got(c);
        // The return value is compared too, since the solver uses it to judge how far the
        // iterations still are from a solution.
        float residualWant = theirs(want.a, want.b, want.row);
        float residualGot = ours(got.a, got.b, got.row);
        EXPECT_EQ(residualGot, residualWant);
        EXPECT_EQ(got.row.m_appliedImpulse, want.row.m_appliedImpulse);
        EXPECT_EQ(got.row.m_appliedPushImpulse, want.row.m_appliedPushImpulse);
        // All four velocities are checked for every kind, so a contact row that disturbs the push
        // velocities, or a penetration row that disturbs the delta ones, fails as well.
        for (auto [g, w, which] : {std::tuple{&got.a, &want.a, "a"}, std::tuple{&got.b, &want.b, "b"}}) {
            expectSame(g->m_deltaLinearVelocity, w->m_deltaLinearVelocity, std::string(which) + " linear");
            expectSame(g->m_deltaAngularVelocity, w->m_deltaAngularVelocity, std::string(which) + " angular");
            expectSame(g->m_pushVelocity, w->m_pushVelocity, std::string(which) + " push");
            expectSame(g->m_turnVelocity, w->m_turnVelocity, std::string(which) + " turn");
        }
    }
    // Debian's x86-64 build of Bullet has only the scalar rows; ours must not fall back to them there.
#if defined(__x86_64__)
    EXPECT_TRUE(solverRowsUseSimd());
#endif
}

// A ground, columns of boxes dropped a little onto it and each other, and a ball (with rolling
// friction) rolling into them, stepped with the given solver. A crash is chaotic: the smallest
// difference in any row would grow into a different pile within the run.
struct Pile {
    // The order of these members matters: the dispatcher takes the configuration's address, and
    // the world keeps plain pointers to the dispatcher, broadphase, solver and configuration, so
    // it must be destroyed before them.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btBoxShape groundShape{btVector3(10, 0.5f, 10)};
    btBoxShape boxShape{btVector3(0.5f, 0.1f, 0.5f)};
    btSphereShape ballShape{0.3f};
    btCylinderShape coinShape{btVector3(0.3f, 0.05f, 0.3f)};
    // Bodies point to their motion states, so the states are declared first and outlive them.
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    // Takes ownership of the solver. Anything to be set on it must be set before it is moved in,
    // or through a pointer kept by the caller.
    Pile(std::unique_ptr<btConstraintSolver> s, int solverMode, bool splitImpulse = true)
        : solver(std::move(s)) {
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &config);
        // Replaces the whole set of flags rather than adding to Bullet's defaults, so a mode must
        // also name warm starting if it wants it.
        world->getSolverInfo().m_solverMode = solverMode;
        world->getSolverInfo().m_splitImpulse = splitImpulse;
        // The half-height is 0.5, so a centre at -0.5 puts the top face at y = 0. This is body 0,
        // which the tests skip by starting at 1.
        add(groundShape, 0, btVector3(0, -0.5f, 0));
        // Boxes are 0.2 high. The lowest centre, 0.105, leaves a gap of 0.005 to the ground, and
        // the spacing of 0.21 leaves 0.01 between boxes. The columns become bodies 1 to 5, 6 to
        // 10, 11 to 15 and 16 to 20.
        for (int column = 0; column < 4; ++column)
            for (int level = 0; level < 5; ++level)
                add(boxShape, 1, btVector3(column * 1.3f - 2.0f, 0.105f + level * 0.21f, 0.1f * column));
        // Body 21, touching the ground from the start. Its front is at x = -3.7 and the first
        // column's side at -2.5, so it has 1.2 m to cover before the crash.
        btRigidBody* ball = add(ballShape, 2, btVector3(-4, 0.3f, 0));
        ball->setLinearVelocity(btVector3(3, 0, 0));
        ball->setRollingFriction(0.01f);
    }

    // The returned pointer stays valid as more bodies are added, because the vector moves the
    // owning pointers and not the bodies.
    btRigidBody* add(btCollisionShape& shape, float mass, btVector3 at) {
        btVector3 inertia(0, 0, 0);
        // Mass 0 makes a body static in Bullet; its inertia must then stay zero.
        if (mass > 0) shape.calculateLocalInertia(mass, inertia);
        motions.push_back(
            std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        bodies.push_back(std::make_unique<btRigidBody>(mass, motions.back().get(), &shape, inertia));
        bodies.back()->setFriction(0.6f);
        world->addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    /// A kinematic box at `at` moving along z at 0.5 m/s, as the pusher moves: by its pose.
    void plate(btVector3 at) {
        // Added with mass 0, so it enters the world as a static body and is turned into a
        // kinematic one afterwards.
        btRigidBody* plate = add(boxShape, 0, at);
        plate->setCollisionFlags(plate->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // A kinematic body's velocity is worked out from its change of pose only while it is
        // awake, so it must not be left asleep.
        plate->setActivationState(DISABLE_DEACTIVATION);
        // A world holds one pre-tick callback and one user pointer, so a second plate in the same
        // pile would replace the first. The final `true` makes it run before each tick rather than
        // after.
        world->setInternalTickCallback(
            [](btDynamicsWorld* w, btScalar dt) {
                // The user pointer is the plate passed in below, so the cast must name the type it
                // was passed as.
                btMotionState& motion = *static_cast<btRigidBody*>(w->getWorldUserInfo())->getMotionState();
                btTransform pose;
                motion.getWorldTransform(pose);
                // With steps of 0.02 s this is 0.01 m a step, or 1.2 m over a run of 120 steps.
                pose.getOrigin() += btVector3(0, 0, 0.5f * dt);
                motion.setWorldTransform(pose);
            },
            plate, true);
    }

    void run(int steps) {
        // Zero substeps makes Bullet advance by exactly the given time in one step, with no
        // left-over time carried on and no interpolated poses.
        for (int i = 0; i < steps; ++i) world->stepSimulation(0.02f, 0);
    }

    ~Pile() {
        // The bodies are destroyed before the world, as they are declared after it, so they must
        // be taken out first or the world would be left with dangling pointers.
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }
};

TEST(ContactSolver, StepsAPileExactlyAsBulletsSolverDoes) {
    // Bullet's default, the interleaved rows (Bullet's loop with our rows) and two friction directions;
    // and once with a box whose factors keep it upright and off the x axis (rows one by one leave
    // the factors out only while every moving body's are 1).
    struct Case {
        int mode;
        bool factors;
    };
    const std::vector<Case> cases = {
        {SOLVER_USE_WARMSTARTING | SOLVER_SIMD, false},
        {SOLVER_USE_WARMSTARTING | SOLVER_SIMD | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS, false},
        {SOLVER_USE_WARMSTARTING | SOLVER_SIMD | SOLVER_USE_2_FRICTION_DIRECTIONS, false},
        {SOLVER_USE_WARMSTARTING | SOLVER_SIMD, true}};
    for (const auto [mode, factors] : cases) {
        SCOPED_TRACE("solver mode " + std::to_string(mode) + (factors ? ", a box with factors" : ""));
        Pile theirs(std::make_unique<btSequentialImpulseConstraintSolver>(), mode);
        // One by one, in Bullet's order; rows four at a time are held to Bullet's resting poses in
        // physics_test.cpp.
        auto solver = std::make_unique<ContactSolver>();
        // Set before the move below, while this pointer still owns the solver.
        solver->fourRowsAtOnce = false;
        Pile ours(std::move(solver), mode);
        // Both piles must get the same change before either is stepped, or the comparison means
        // nothing.
        for (Pile* p : {&theirs, &ours}) {
            if (!factors) continue;
            // Body 3 is the middle box of the first column, the one the ball runs into. Its motion
            // along x is halved and it may turn only about y.
            p->bodies[3]->setLinearFactor(btVector3(0.5f, 1, 1));
            p->bodies[3]->setAngularFactor(btVector3(0, 1, 0));
        }
        theirs.run(150);
        ours.run(150);
        // Matching by index works because both piles add their bodies in the same order.
        for (std::size_t i = 1; i < ours.bodies.size(); ++i) {
            const btTransform& got = ours.bodies[i]->getWorldTransform();
            const btTransform& want = theirs.bodies[i]->getWorldTransform();
            std::string body = "body " + std::to_string(i);
            expectSame(got.getOrigin(), want.getOrigin(), body);
            // The three basis rows hold the whole orientation, so a turn that leaves the centre in
            // place is caught too.
            for (int row = 0; row < 3; ++row) expectSame(got.getBasis()[row], want.getBasis()[row], body);
            // The boxes stand on the ground, not in it.
            EXPECT_GT(got.getOrigin().y(), 0.05f) << body;
        }
    }
}

// Keeps a copy of the rows of every set-up, and the bodies as the warm start left them.
struct RecordingSolver : ContactSolver {
    // One entry for each call of the set-up, which need not be one for each step.
    struct SetUp {
        std::vector<btSolverConstraint> contacts, friction, rolling;
        std::vector<btSolverBody> bodies;
    };
    // Every entry is a full copy, so memory grows with the length of the run.
    std::vector<SetUp> setUps;

    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                          btPersistentManifold** manifolds, int numManifolds,
                                          btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info,
                                          btIDebugDraw* debugDrawer) override {
        // Runs first because it fills the pools copied below. Copying here, before the iterations
        // start, captures the impulses and velocities while they still hold only what the set-up
        // gave them.
        btScalar result = ContactSolver::solveGroupCacheFriendlySetup(
            bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
        SetUp& s = setUps.emplace_back();
        // The pools are Bullet's own arrays, indexed by int, so they are copied element by
        // element.
        auto copy = [](const auto& pool, auto& to) {
            for (int i = 0; i < pool.size(); ++i) to.push_back(pool[i]);
        };
        copy(m_tmpSolverContactConstraintPool, s.contacts);
        copy(m_tmpSolverContactFrictionConstraintPool, s.friction);
        copy(m_tmpSolverContactRollingFrictionConstraintPool, s.rolling);
        copy(m_tmpSolverBodyPool, s.bodies);
        return result;
    }
};

void expectSameRow(const btSolverConstraint& got, const btSolverConstraint& want, const std::string& what) {
    expectSame(got.m_contactNormal1, want.m_contactNormal1, what + " normal 1");
    expectSame(got.m_contactNormal2, want.m_contactNormal2, what + " normal 2");
    expectSame(got.m_relpos1CrossNormal, want.m_relpos1CrossNormal, what + " cross 1");
    expectSame(got.m_relpos2CrossNormal, want.m_relpos2CrossNormal, what + " cross 2");
    expectSame(got.m_angularComponentA, want.m_angularComponentA, what + " angular A");
    expectSame(got.m_angularComponentB, want.m_angularComponentB, what + " angular B");
    // Gathered in a table so that a mismatch prints the name of the value beside the row.
    const std::tuple<btScalar, btScalar, const char*> values[] = {
        {got.m_appliedImpulse, want.m_appliedImpulse, "applied"},
        {got.m_appliedPushImpulse, want.m_appliedPushImpulse, "applied push"},
        {got.m_friction, want.m_friction, "friction"},
        {got.m_jacDiagABInv, want.m_jacDiagABInv, "jacobian"},
        {got.m_rhs, want.m_rhs, "rhs"},
        {got.m_rhsPenetration, want.m_rhsPenetration, "rhs penetration"},
        {got.m_cfm, want.m_cfm, "cfm"},
        {got.m_lowerLimit, want.m_lowerLimit, "lower"},
        {got.m_upperLimit, want.m_upperLimit, "upper"}};
    for (const auto& [g, w, name] : values) EXPECT_EQ(g, w) << what << " " << name;
    // Links a friction row to its contact row, so an equal index also shows that the rows are in
    // the same order.
    EXPECT_EQ(got.m_frictionIndex, want.m_frictionIndex) << what;
    EXPECT_EQ(got.m_solverBodyIdA, want.m_solverBodyIdA) << what;
    EXPECT_EQ(got.m_solverBodyIdB, want.m_solverBodyIdB) << what;
    // The two rows come from separate worlds, so their points have different addresses; only
    // whether there is a point can be compared.
    EXPECT_EQ(got.m_originalContactPoint == nullptr, want.m_originalContactPoint == nullptr) << what;
}

// Our set-up of plain contacts against Bullet's own (the same solver with it off), row by row at
// every step of a pile: the rows, in the same order, with the same bits. Manifolds that are not
// plain (the ball's rolling friction, the cases' own flags) go through Bullet's, interleaved.
TEST(ContactSolver, SetsUpBulletsRowsToTheBit) {
    struct Case {
        const char* name;
        int mode;
        bool splitImpulse;
        /// Whether every manifold stays Bullet's.
        bool allBullets;
        // Applied to each pile after it is built and before its first step. A plain function
        // pointer is enough, since the lambdas capture nothing.
        void (*change)(Pile&);
    };
    constexpr int kDefault = SOLVER_USE_WARMSTARTING | SOLVER_SIMD;
    constexpr int kFixedFriction =
        SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION;
    const Case cases[] = {
        {"Bullet's default", kDefault, true, false, [](Pile&) {}},
        {"two friction directions", kDefault | SOLVER_USE_2_FRICTION_DIRECTIONS, true, false, [](Pile&) {}},
        {"fixed friction directions", kDefault | kFixedFriction, true, false, [](Pile&) {}},
        {"one fixed friction direction", kDefault | SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION,
         true, false, [](Pile&) {}},
        {"no warm start, no split impulse, a global CFM", SOLVER_SIMD, false, false,
         [](Pile& p) { p.world->getSolverInfo().m_globalCfm = 1e-3f; }},
        {"a plate pushing bouncy boxes", kDefault, true, false,
         [](Pile& p) {
             // Its front face is at z = -0.5, flush with the back of the first column. It spans y
             // from 0.5 to 0.7, so it pushes the third and fourth boxes up.
             p.plate(btVector3(-2, 0.6f, -1.0f));
             // Covers the ground and the plate as well. Bullet multiplies the two restitutions of
             // a pair, so a contact here bounces with 0.25.
             for (auto& b : p.bodies) b->setRestitution(0.5f);
         }},
        {"turning boxes with a force on them", kDefault, true, false,
         [](Pile& p) {
             // Leaves out the ground at the front and the ball at the back.
             for (std::size_t i = 1; i + 1 < p.bodies.size(); ++i) {
                 p.bodies[i]->setAngularVelocity(btVector3(0.3f, 1.0f * static_cast<float>(i % 3), -0.2f));
                 // Bullet clears forces at the end of a step, so this force and the torque reach
                 // only the first step's rows.
                 p.bodies[i]->applyCentralForce(btVector3(0.5f, 0, 0));
                 p.bodies[i]->applyTorque(btVector3(0, 0.02f, 0.01f));
             }
         }},
        {"coins lying, stacked, against a wall and pushed by a plate", kDefault | kFixedFriction, true, false,
         [](Pile& p) {
             // Coins are 0.1 thick, so this one starts 0.15 clear of the ground and lands
             // spinning.
             p.add(p.coinShape, 1, btVector3(4, 0.2f, 0))->setAngularVelocity(btVector3(2, 0, 1));
             for (int i = 0; i < 3; ++i)
                 p.add(p.coinShape, 1,
                       btVector3(5.5f + 0.05f * static_cast<float>(i), 0.05f + 0.1f * static_cast<float>(i),
                                 0));
             // A quarter turn about z stands the box on edge: 1 high, 0.2 thick, its foot at y = 0
             // and its near face at x = 7.4. The coin sent towards it below starts with a gap of
             // 0.3.
             p.add(p.boxShape, 0, btVector3(7.5f, 0.5f, 2))
                 ->getWorldTransform()
                 .setRotation(btQuaternion(btVector3(0, 0, 1), 1.5708f));
             p.add(p.coinShape, 1, btVector3(6.8f, 0.05f, 2))->setLinearVelocity(btVector3(1.5f, 0, 0));
             // The front face is at z = -2, and the nearer coin reaches back to -2.1, so that
             // contact starts 0.1 deep. The farther coin is hit later through the nearer one.
             p.plate(btVector3(4.5f, 0.1f, -2.5f));
             p.add(p.coinShape, 1, btVector3(4.5f, 0.05f, -1.8f));
             p.add(p.coinShape, 1, btVector3(4.6f, 0.05f, -1.1f));
         }},
        {"anisotropic friction and stiff contacts stay Bullet's", kDefault, true, true,
         [](Pile& p) {
             // Odd bodies get anisotropic friction and even ones stiff contacts. The ground has
             // neither, but each contact involves at least one of the other bodies, so none counts
             // as plain.
             for (std::size_t i = 1; i < p.bodies.size(); ++i) {
                 if (i % 2)
                     p.bodies[i]->setAnisotropicFriction(btVector3(1, 0.5f, 1));
                 else
                     p.bodies[i]->setContactStiffnessAndDamping(3000, 10);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Pile>> piles;
        // Plain pointers into solvers that the piles own; they stay valid while `piles` lives.
        std::vector<RecordingSolver*> solvers;
        // The order fixes the indices used below: 0 is Bullet's set-up, 1 is ours.
        for (bool own : {false, true}) {
            auto solver = std::make_unique<RecordingSolver>();
            solver->fourRowsAtOnce = false;
            solver->ownRowSetup = own;
            solvers.push_back(solver.get());
            piles.push_back(std::make_unique<Pile>(std::move(solver), c.mode, c.splitImpulse));
            c.change(*piles.back());
            piles.back()->run(120);
        }
        const RecordingSolver &want = *solvers[0], &got = *solvers[1];
        // Without this check the comparison would also pass if our set-up never ran and both sides
        // were Bullet's.
        if (c.allBullets)
            EXPECT_EQ(got.rowCounts().ownSetup, 0);
        else
            EXPECT_GT(got.rowCounts().ownSetup, got.rowCounts().contact / 2);
        // Has to stop the test, since the loop below uses one index for both lists.
        ASSERT_EQ(got.setUps.size(), want.setUps.size());
        for (std::size_t s = 0; s < got.setUps.size(); ++s) {
            const RecordingSolver::SetUp &g = got.setUps[s], &w = want.setUps[s];
            const std::string step = "set-up " + std::to_string(s);
            const std::tuple<const std::vector<btSolverConstraint>*, const std::vector<btSolverConstraint>*,
                             const char*>
                pools[] = {{&g.contacts, &w.contacts, " contact "},
                           {&g.friction, &w.friction, " friction "},
                           {&g.rolling, &w.rolling, " rolling "}};
            for (const auto& [gotRows, wantRows, kind] : pools) {
                // Checked for each kind of row before any is indexed; a missing or extra row would
                // shift the ones after it.
                ASSERT_EQ(gotRows->size(), wantRows->size()) << step << kind;
                for (std::size_t r = 0; r < gotRows->size(); ++r)
                    expectSameRow((*gotRows)[r], (*wantRows)[r], step + kind + std::to_string(r));
            }
            ASSERT_EQ(g.bodies.size(), w.bodies.size()) << step;
            for (std::size_t b = 0; b < g.bodies.size(); ++b) {
                const std::string body = step + " body " + std::to_string(b);
                expectSame(g.bodies[b].m_deltaLinearVelocity, w.bodies[b].m_deltaLinearVelocity, body);
                expectSame(g.bodies[b].m_deltaAngularVelocity, w.bodies[b].m_deltaAngularVelocity, body);
            }
            // Each step starts from the result of the one before, so after the first difference
            // the later set-ups would only repeat it many times over.
            if (::testing::Test::HasFailure()) return;
        }
        // The points keep the friction directions (and Bullet's note of them) for the next step.
        btDispatcher &gotPairs = piles[1]->dispatcher, &wantPairs = piles[0]->dispatcher;
        // The manifolds are paired by index, which holds because both worlds went through the same
        // steps and so created and dropped pairs in the same order.
        ASSERT_EQ(gotPairs.getNumManifolds(), wantPairs.getNumManifolds());
        for (int m = 0; m < gotPairs.getNumManifolds(); ++m) {
            const btPersistentManifold &g = *gotPairs.getManifoldByIndexInternal(m),
                                       &w = *wantPairs.getManifoldByIndexInternal(m);
            ASSERT_EQ(g.getNumContacts(), w.getNumContacts());
            for (int k = 0; k < g.getNumContacts(); ++k) {
                const std::string point = "manifold " + std::to_string(m) + " point " + std::to_string(k);
                EXPECT_EQ(g.getContactPoint(k).m_contactPointFlags, w.getContactPoint(k).m_contactPointFlags)
                    << point;
                expectSame(g.getContactPoint(k).m_lateralFrictionDir1,
                           w.getContactPoint(k).m_lateralFrictionDir1, point);
                expectSame(g.getContactPoint(k).m_lateralFrictionDir2,
                           w.getContactPoint(k).m_lateralFrictionDir2, point);
            }
        }
    }
}

}  // namespace
}  // namespace cp
