// The contact solver's rows on their own: Bullet's scalar rows against the world's, through the
// row-solver pointers Bullet's own loop calls, over a table of rows between bodies of a pile.
//
//   bench_physics_solver [--benchmark_filter=...]
//
// Arguments: 0 Bullet's scalar rows or 1 the world's; contact pairs (200: the rows stay in the
// core's cache, 2000: they do not). Counter: nanoseconds per row.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "platform/physics_solver.hpp"

namespace cp {
namespace {

struct ScalarRows : btSequentialImpulseConstraintSolver {
    SolverRow generic() { return getScalarConstraintRowSolverGeneric(); }
    SolverRow lowerLimit() { return getScalarConstraintRowSolverLowerLimit(); }
};

// Coins in rows with their neighbours, in the order a pile's manifolds give them: four points a
// pair, each a contact row (lower limit) and a friction row (both limits); one pair in four is with
// the board, which does not move.
struct RowTable {
    btSphereShape shape{0.5f};
    std::vector<std::unique_ptr<btRigidBody>> rigid;
    btAlignedObjectArray<btSolverBody> bodies;
    btAlignedObjectArray<btSolverConstraint> contacts, friction;

    explicit RowTable(int kPairs) {
        const int kBodies = kPairs / 2;
        constexpr int kPoints = 4;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1, 1);
        auto vec = [&] { return btVector3(unit(random), unit(random), unit(random)); };
        for (int i = 0; i < kBodies; ++i) {
            rigid.push_back(std::make_unique<btRigidBody>(1.0f, nullptr, &shape));
            btSolverBody& b = bodies.expandNonInitializing();
            b.m_worldTransform.setIdentity();
            for (btVector3* v : {&b.m_pushVelocity, &b.m_turnVelocity, &b.m_linearVelocity,
                                 &b.m_angularVelocity, &b.m_externalForceImpulse, &b.m_externalTorqueImpulse})
                v->setZero();
            b.m_originalBody = i == 0 ? nullptr : rigid.back().get();
            b.m_invMass = i == 0 ? btVector3(0, 0, 0) : btVector3(1, 1, 1);
            b.m_linearFactor = btVector3(1, 1, 1);
            b.m_angularFactor = btVector3(1, 1, 1);
            b.m_deltaLinearVelocity = vec() * 0.1f;
            b.m_deltaAngularVelocity = vec() * 0.1f;
        }
        for (int p = 0; p < kPairs; ++p) {
            int a = 1 + p / 2 % (kBodies - 1);
            int b = p % 4 == 0 ? 0 : 1 + (a + 1 + static_cast<int>(random() % 8)) % (kBodies - 1);
            btVector3 n = vec().normalized();
            for (int k = 0; k < kPoints; ++k) {
                for (auto* pool : {&contacts, &friction}) {
                    btSolverConstraint& c = pool->expandNonInitializing();
                    c = btSolverConstraint{};
                    c.m_solverBodyIdA = a;
                    c.m_solverBodyIdB = b;
                    c.m_contactNormal1 = pool == &contacts ? n : vec().normalized();
                    c.m_contactNormal2 = -c.m_contactNormal1;
                    c.m_relpos1CrossNormal = vec() * 0.5f;
                    c.m_relpos2CrossNormal = vec() * 0.5f;
                    c.m_angularComponentA = vec();
                    c.m_angularComponentB = b == 0 ? btVector3(0, 0, 0) : vec();
                    c.m_jacDiagABInv = 0.3f;
                    c.m_rhs = unit(random) * 0.2f;
                    c.m_lowerLimit = pool == &contacts ? 0.0f : -0.1f;
                    c.m_upperLimit = pool == &contacts ? 1e10f : 0.1f;
                }
            }
        }
    }
};

void BM_SolverRows(benchmark::State& state) {
    RowTable table(static_cast<int>(state.range(1)));
    ScalarRows bullet;
    bool ours = state.range(0) == 1;
    SolverRow lower = ours ? lowerLimitSolverRow() : bullet.lowerLimit();
    SolverRow generic = ours ? genericSolverRow() : bullet.generic();
    double rows = 0, ns = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        float sum = 0;
        for (int i = 0; i < table.contacts.size(); ++i) {
            const btSolverConstraint& c = table.contacts[i];
            sum += lower(table.bodies[c.m_solverBodyIdA], table.bodies[c.m_solverBodyIdB], c);
        }
        for (int i = 0; i < table.friction.size(); ++i) {
            const btSolverConstraint& c = table.friction[i];
            sum += generic(table.bodies[c.m_solverBodyIdA], table.bodies[c.m_solverBodyIdB], c);
        }
        benchmark::DoNotOptimize(sum);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        rows += table.contacts.size() + table.friction.size();
    }
    state.counters["ns_per_row"] = ns / std::max(rows, 1.0);
}

BENCHMARK(BM_SolverRows)->ArgsProduct({{0, 1}, {200, 2000}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cp
