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
    SolverRow generic() { return getScalarConstraintRowSolverGeneric(); }
    SolverRow lowerLimit() { return getScalarConstraintRowSolverLowerLimit(); }
    SolverRow penetration() { return m_resolveSplitPenetrationImpulse; }
};

struct RowCase {
    std::string name;
    /// Which row: a generic one between limits, a lower limit only, or a penetration row.
    enum Kind { Generic, LowerLimit, Penetration } kind;
    float rhs, applied, lower, upper;
    /// The second body is static (no rigid body behind it).
    bool staticB = false;
    float rhsPenetration = 0;
};

// Two bodies in a contact whose normal is tilted, with velocities already moved by earlier rows.
struct RowFixture {
    btSphereShape shape{0.5f};
    std::unique_ptr<btRigidBody> rigidA, rigidB;
    btSolverBody a{}, b{};
    btSolverConstraint row{};

    explicit RowFixture(const RowCase& c) {
        btVector3 inertia;
        shape.calculateLocalInertia(1, inertia);
        rigidA = std::make_unique<btRigidBody>(1.0f, nullptr, &shape, inertia);
        rigidB = std::make_unique<btRigidBody>(2.0f, nullptr, &shape, inertia);
        auto body = [](btSolverBody& s, btRigidBody* rb, float invMass, btVector3 lin, btVector3 ang) {
            s.m_originalBody = rb;
            s.m_invMass = btVector3(invMass, invMass, invMass);
            s.m_linearFactor = btVector3(1, 1, 0.5f);
            s.m_angularFactor = btVector3(1, 0.75f, 1);
            s.m_deltaLinearVelocity = lin;
            s.m_deltaAngularVelocity = ang;
            s.m_pushVelocity = lin * 0.5f;
            s.m_turnVelocity = ang * -0.25f;
        };
        body(a, rigidA.get(), 1.0f, {0.3f, -1.2f, 0.1f}, {0.5f, 0.2f, -0.7f});
        if (c.staticB)
            body(b, nullptr, 0.0f, {0, 0, 0}, {0, 0, 0});
        else
            body(b, rigidB.get(), 0.5f, {-0.2f, 0.4f, 0.0f}, {-0.1f, 0.3f, 0.6f});
        btVector3 n = btVector3(0.2f, 1.0f, -0.1f).normalized();
        row.m_contactNormal1 = n;
        row.m_contactNormal2 = -n;
        row.m_relpos1CrossNormal = btVector3(0.05f, -0.3f, 0.21f);
        row.m_relpos2CrossNormal = btVector3(-0.12f, 0.07f, 0.33f);
        row.m_angularComponentA = btVector3(0.4f, -0.8f, 0.6f);
        row.m_angularComponentB = btVector3(-0.3f, 0.2f, 0.9f);
        row.m_jacDiagABInv = 0.37f;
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
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], want[i]) << what << " [" << i << "]";
}

TEST(ContactSolverRows, GiveBulletsImpulsesRowByRow) {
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
        SolverRow theirs = c.kind == RowCase::Generic      ? bullet.generic()
                           : c.kind == RowCase::LowerLimit ? bullet.lowerLimit()
                                                           : bullet.penetration();
        SolverRow ours = c.kind == RowCase::Generic      ? genericSolverRow()
                         : c.kind == RowCase::LowerLimit ? lowerLimitSolverRow()
                                                         : penetrationSolverRow();
        RowFixture want(c), got(c);
        float residualWant = theirs(want.a, want.b, want.row);
        float residualGot = ours(got.a, got.b, got.row);
        EXPECT_EQ(residualGot, residualWant);
        EXPECT_EQ(got.row.m_appliedImpulse, want.row.m_appliedImpulse);
        EXPECT_EQ(got.row.m_appliedPushImpulse, want.row.m_appliedPushImpulse);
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
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btBoxShape groundShape{btVector3(10, 0.5f, 10)};
    btBoxShape boxShape{btVector3(0.5f, 0.1f, 0.5f)};
    btSphereShape ballShape{0.3f};
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    Pile(std::unique_ptr<btConstraintSolver> s, int solverMode) : solver(std::move(s)) {
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &config);
        world->getSolverInfo().m_solverMode = solverMode;
        add(groundShape, 0, btVector3(0, -0.5f, 0));
        for (int column = 0; column < 4; ++column)
            for (int level = 0; level < 5; ++level)
                add(boxShape, 1, btVector3(column * 1.3f - 2.0f, 0.105f + level * 0.21f, 0.1f * column));
        btRigidBody* ball = add(ballShape, 2, btVector3(-4, 0.3f, 0));
        ball->setLinearVelocity(btVector3(3, 0, 0));
        ball->setRollingFriction(0.01f);
    }

    btRigidBody* add(btCollisionShape& shape, float mass, btVector3 at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape.calculateLocalInertia(mass, inertia);
        motions.push_back(
            std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        bodies.push_back(std::make_unique<btRigidBody>(mass, motions.back().get(), &shape, inertia));
        bodies.back()->setFriction(0.6f);
        world->addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    void run(int steps) {
        for (int i = 0; i < steps; ++i) world->stepSimulation(0.02f, 0);
    }

    ~Pile() {
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }
};

TEST(ContactSolver, StepsAPileExactlyAsBulletsSolverDoes) {
    // Bullet's default, the interleaved rows (Bullet's loop with our rows) and two friction directions.
    const std::vector<int> modes = {
        SOLVER_USE_WARMSTARTING | SOLVER_SIMD,
        SOLVER_USE_WARMSTARTING | SOLVER_SIMD | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS,
        SOLVER_USE_WARMSTARTING | SOLVER_SIMD | SOLVER_USE_2_FRICTION_DIRECTIONS};
    for (int mode : modes) {
        SCOPED_TRACE("solver mode " + std::to_string(mode));
        Pile theirs(std::make_unique<btSequentialImpulseConstraintSolver>(), mode);
        // One by one, in Bullet's order; rows four at a time are held to Bullet's resting poses in
        // physics_test.cpp.
        auto solver = std::make_unique<ContactSolver>();
        solver->fourRowsAtOnce = false;
        Pile ours(std::move(solver), mode);
        theirs.run(150);
        ours.run(150);
        for (std::size_t i = 1; i < ours.bodies.size(); ++i) {
            const btTransform& got = ours.bodies[i]->getWorldTransform();
            const btTransform& want = theirs.bodies[i]->getWorldTransform();
            std::string body = "body " + std::to_string(i);
            expectSame(got.getOrigin(), want.getOrigin(), body);
            for (int row = 0; row < 3; ++row) expectSame(got.getBasis()[row], want.getBasis()[row], body);
            // The boxes stand on the ground, not in it.
            EXPECT_GT(got.getOrigin().y(), 0.05f) << body;
        }
    }
}

}  // namespace
}  // namespace cp
