#include "platform/physics.hpp"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btConvexHullComputer.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/physics_coin_shape.hpp"
#include "platform/physics_solver.hpp"

namespace cp {

namespace {

btVector3 toBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
Vec3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion toBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
Quat fromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

btTransform poseOf(const GameObject& o) {
    return btTransform(toBt(o.rotation()), toBt(o.position()));
}

bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::uint64_t packId(ObjectId id) {
    return (std::uint64_t{id.generation} << 32) | id.index;
}
ObjectId unpackId(std::uint64_t v) {
    return ObjectId{static_cast<std::uint32_t>(v & 0xFFFFFFFFu), static_cast<std::uint32_t>(v >> 32)};
}

// A pair begins to touch when a manifold point comes within this distance, and stays touching while it
// keeps any manifold point (Bullet drops points beyond its breaking threshold, about 0.01 for coins).
// Points on resting bodies hover around zero, so one threshold at zero flickers.
constexpr float kContactBeginDistance = 0.005f;

// Every collision object is added with these, so Bullet's own group tests always pass and our layer
// filter decides.
constexpr int kGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kMask = btBroadphaseProxy::AllFilter;

// Bullet's sweep broadphase fills in a proxy's bounds, which its box queries read, only when
// they change; a static collider's are set here as it joins.
class SweepBroadphase : public bt32BitAxisSweep3 {
  public:
    using bt32BitAxisSweep3::bt32BitAxisSweep3;
    btBroadphaseProxy* createProxy(const btVector3& lo, const btVector3& hi, int shapeType, void* user,
                                   int group, int mask, btDispatcher* dispatcher) override {
        btBroadphaseProxy* proxy =
            bt32BitAxisSweep3::createProxy(lo, hi, shapeType, user, group, mask, dispatcher);
        proxy->m_aabbMin = lo;
        proxy->m_aabbMax = hi;
        return proxy;
    }
};

// The sweep broadphase quantises bounds inside this cube; objects beyond it still collide, only
// less efficiently. Its proxies are allocated up front.
constexpr float kWorldHalfSize = 1000.0f;
constexpr unsigned kMaxProxies = 16384;

btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    // A pile of a thousand coins has several thousand near pairs.
    info.m_defaultMaxCollisionAlgorithmPoolSize = 16384;
    return info;
}

bool sameTransform(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-12f &&
           std::fabs(std::fabs(a.getRotation().dot(b.getRotation())) - 1) < 1e-7f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Every collision object of ours carries one of these as its user pointer.
struct Record {
    enum class Kind { Body, Static, Trigger };
    Kind kind = Kind::Static;
    /// A simulated (not kinematic) body; a pair needs at least one.
    bool dynamic = false;
    int layer = 0;
    ObjectId object;
    Rigidbody::Impl* body = nullptr;
    Collider::Impl* collider = nullptr;
};

struct Collider::Impl {
    PhysicsWorld::Impl* world = nullptr;
    Collider* owner = nullptr;
    /// Its object is active in the hierarchy.
    bool active = false;
    bool pending = false;
    std::unique_ptr<btCollisionShape> shape;
    /// The body this collider is a solid part of, or null.
    Rigidbody::Impl* body = nullptr;
    /// Pose inside the body.
    btTransform local = btTransform::getIdentity();
    /// Own collision object when static or a trigger.
    std::unique_ptr<btCollisionObject> object;
    Record record;
    std::size_t allIndex = 0;
    std::size_t standaloneIndex = 0;
    std::uint64_t version = 0;
    Vec3 scale;
};

struct Rigidbody::Impl {
    PhysicsWorld::Impl* world = nullptr;
    Rigidbody* owner = nullptr;
    bool active = false;
    bool inWorld = false;
    bool dirty = false;
    std::unique_ptr<btRigidBody> body;
    btDefaultMotionState motion;
    /// Children when the body has more than one collider or an offset one; else the body uses the
    /// collider's shape itself, which is what Bullet's continuous collision needs.
    std::unique_ptr<btCompoundShape> compound;
    std::vector<Collider::Impl*> colliders;
    Record record;
    std::size_t listIndex = 0;
    std::uint64_t version = 0;
    /// The transform version the last step began with: whether a kinematic body moved over a step,
    /// whatever queries synced it in between.
    std::uint64_t stepVersion = 0;
    Vec3 scale;
    // Sleeping on its own (see LimitedWorld::settle): seconds at rest, bodies touched this step
    // and the last, and what this step's contacts ask of it.
    float restTime = 0;
    btTransform restPose = btTransform::getIdentity();
    /// `restPose`'s rotation, found when first needed after the pose was taken.
    btQuaternion restRotation = btQuaternion::getIdentity();
    bool restRotationKnown = true;
    int touches = 0;
    int touchesBefore = 0;
    bool pushed = false;
    bool woken = false;
    bool restless = false;
    /// The last step it touched another simulated body.
    std::uint64_t crowdStep = 0;
};

namespace {

const Record* recordOf(const btCollisionObject* o) {
    return static_cast<const Record*>(o->getUserPointer());
}
const Record* recordOf(const btBroadphaseProxy* p) {
    return recordOf(static_cast<const btCollisionObject*>(p->m_clientObject));
}

// Pairs only between layers that collide, never with triggers, and only with a simulated body in them.
struct LayerFilter : btOverlapFilterCallback {
    const std::uint32_t* matrix = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const Record* a = recordOf(p0);
        const Record* b = recordOf(p1);
        if (!a || !b) return false;
        if (a->kind == Record::Kind::Trigger || b->kind == Record::Kind::Trigger) return false;
        if (!a->dynamic && !b->dynamic) return false;
        return (matrix[a->layer] >> b->layer) & 1u;
    }
};

const PhysicsMaterial kDefaultMaterial{};

Collider* colliderOf(const Record* rec, int childIndex) {
    if (!rec) return nullptr;
    if (rec->kind != Record::Kind::Body) return rec->collider->owner;
    const auto& list = rec->body->colliders;
    if (list.empty()) return nullptr;
    std::size_t i = childIndex >= 0 && static_cast<std::size_t>(childIndex) < list.size()
                        ? static_cast<std::size_t>(childIndex)
                        : 0;
    return list[i]->owner;
}

const PhysicsMaterial& materialOf(const btCollisionObject* obj, int childIndex) {
    Collider* c = colliderOf(recordOf(obj), childIndex);
    return c ? c->material() : kDefaultMaterial;
}

bool contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                  const btCollisionObjectWrapper* w1, int, int index1) {
    const PhysicsMaterial& m0 = materialOf(w0->getCollisionObject(), index0);
    const PhysicsMaterial& m1 = materialOf(w1->getCollisionObject(), index1);
    // Bullet has a single friction coefficient; it takes the dynamic one.
    cp.m_combinedFriction =
        combine(m0.dynamicFriction, m0.frictionCombine, m1.dynamicFriction, m1.frictionCombine);
    cp.m_combinedRestitution = combine(m0.bounciness, m0.bounceCombine, m1.bounciness, m1.bounceCombine);
    // Each point's rolling friction is chosen again before each solve (assignRollingFriction).
    cp.m_combinedRollingFriction = 0;
    cp.m_combinedSpinningFriction = 0;
    return true;
}

// Whether the manifold's points span an area: a body lying on them is held against rolling by
// them. Collinear points (a coin on its rim, a line of touch) span none.
bool spansArea(const btPersistentManifold& m) {
    int n = m.getNumContacts();
    if (n < 3) return false;
    // The widest triangle of the points against their widest span: a face lying on the board gives
    // about a half; a tenth is points a tenth of the span off their line.
    constexpr float kFlat = 0.1f;
    float span2 = 0, area2 = 0;
    for (int i = 0; i < n; ++i) {
        const btVector3& a = m.getContactPoint(i).m_positionWorldOnB;
        for (int j = i + 1; j < n; ++j) {
            btVector3 ab = m.getContactPoint(j).m_positionWorldOnB - a;
            span2 = std::max(span2, ab.length2());
            for (int k = j + 1; k < n; ++k)
                area2 = std::max(area2, ab.cross(m.getContactPoint(k).m_positionWorldOnB - a).length2());
        }
    }
    return area2 > kFlat * kFlat * span2 * span2;
}

// Bullet's world with a limit on what the contact solver may do to a body's speed. Between the
// kinematic pusher and the static board a squeezed coin has nowhere to go, and the solver's
// impulses grow until it leaves at a hundred metres a second, over a wall or through the floor.
class LimitedWorld : public btDiscreteDynamicsWorld {
  public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    /// The solver may slow a body down, but not speed it up beyond this (m/s), nor beyond the speed
    /// the body had coming into this step or the last one: a bounce may take two steps to turn.
    float maxContactSpeed = 0;
    /// Rolling and spinning friction of contacts with the board (see assignRollingFriction).
    float rollingFriction = 0;

    void solveConstraints(btContactSolverInfo& info) override {
        assignRollingFriction();
        int n = m_nonStaticRigidBodies.size();
        speeds_.resize(static_cast<std::size_t>(n));
        // The solver adds the step's gravity and forces itself; they are not its doing.
        for (int i = 0; i < n; ++i) {
            const btRigidBody* b = m_nonStaticRigidBodies[i];
            speeds_[i] =
                (b->getLinearVelocity() + b->getTotalForce() * (b->getInvMass() * info.m_timeStep)).length();
        }
        btDiscreteDynamicsWorld::solveConstraints(info);
        for (btRigidBody* b : frozen_)
            b->setCollisionFlags(b->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
        frozen_.clear();
        if (maxFixedDepth > 0) holdOut();
        for (int i = 0; i < n; ++i) {
            btRigidBody* b = m_nonStaticRigidBodies[i];
            // The body keeps its speed before the last step in a spare field of Bullet's.
            float before = std::bit_cast<float>(b->getUserIndex3());
            b->setUserIndex3(std::bit_cast<int>(speeds_[i]));
            if (!(maxContactSpeed > 0) || b->isStaticOrKinematicObject() || !b->isActive()) continue;
            float limit = std::max({speeds_[i], std::isfinite(before) ? before : 0.0f, maxContactSpeed});
            btVector3 v = b->getLinearVelocity();
            float speed = v.length();
            if (speed > limit) b->setLinearVelocity(v * (limit / speed));
        }
    }

    /// A body deeper than this in a static or kinematic collider is not moved further in (0: no limit).
    float maxFixedDepth = 0;

    /// Per-body sleep; `restTime` 0 turns it off.
    struct Rest {
        float distance = 0, angle = 0, linearSpeed = 0, angularSpeed = 0, time = 0;
        float wakeSpeed = 0, wakeDepth = 0, wakeWeights = 0;
    } rest;

    /// Steps simulated so far, wrapping at 2^32: arrivals are compared by difference.
    std::uint32_t steps() const { return static_cast<std::uint32_t>(stepCount_); }

    /// What the per-body sleep did in the last step.
    struct SleepCounts {
        int fellAsleep = 0, woke = 0;
    } counts;

  protected:
    void internalSingleStepSimulation(btScalar dt) override {
        stepTime_ = dt;
        ++stepCount_;
        btDiscreteDynamicsWorld::internalSingleStepSimulation(dt);
    }

    // After the narrow phase, before the islands: bodies fall asleep or wake one by one, and the
    // sleeping ones stand in the islands and the solver as fixed ground until the solve is over.
    void calculateSimulationIslands() override {
        frozen_.clear();
        counts = {};
        if (rest.time > 0) settle();
        btDiscreteDynamicsWorld::calculateSimulationIslands();
    }

  private:
    // Rolling friction costs three solver rows a point. A coin wobbles on its rim against the board,
    // where it earns its keep; between coins the pile's own friction stops the roll, and a coin
    // lying on the board is held by its points.
    void assignRollingFriction() {
        btDispatcher* d = getDispatcher();
        for (int i = 0, n = d->getNumManifolds(); i < n; ++i) {
            btPersistentManifold& m = *d->getManifoldByIndexInternal(i);
            // A sleeping body stands in as fixed ground during the solve, but it is no board.
            // Contacts between bodies keep the 0 they were added with.
            if (simulated(m.getBody0()) && simulated(m.getBody1())) continue;
            float rolling = spansArea(m) ? 0.0f : rollingFriction;
            for (int k = 0; k < m.getNumContacts(); ++k) {
                btManifoldPoint& p = m.getContactPoint(k);
                p.m_combinedRollingFriction = rolling;
                p.m_combinedSpinningFriction = rolling;
            }
        }
    }

    // A pile shoved against a wall presses its outer coins into it harder than the solver's
    // iterations undo; step by step they would sink through the wall or the floor, or into the
    // pusher's top until the shelf over it scrapes them off behind it.
    void holdOut() {
        btDispatcher* d = getDispatcher();
        int n = d->getNumManifolds();
        // Only bodies in a crowd are pressed in by others; a lone coin that lands hard on its rim
        // must be free to sink back into its skin as it tips over.
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold& m = *d->getManifoldByIndexInternal(i);
            if (m.getNumContacts() == 0 || !dynamicBody(m.getBody0()) || !dynamicBody(m.getBody1())) continue;
            for (const btCollisionObject* o : {m.getBody0(), m.getBody1()})
                if (Rigidbody::Impl* b = implOf(o)) b->crowdStep = stepCount_;
        }
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold& m = *d->getManifoldByIndexInternal(i);
            if (m.getNumContacts() == 0) continue;
            bool fixed0 = m.getBody0()->isStaticOrKinematicObject();
            bool fixed1 = m.getBody1()->isStaticOrKinematicObject();
            if (fixed0 == fixed1) continue;
            btRigidBody* body =
                btRigidBody::upcast(const_cast<btCollisionObject*>(fixed0 ? m.getBody1() : m.getBody0()));
            const btRigidBody* mover = btRigidBody::upcast(fixed0 ? m.getBody0() : m.getBody1());
            Rigidbody::Impl* b = body ? implOf(body) : nullptr;
            if (!b || !body->isActive() || b->crowdStep != stepCount_) continue;
            for (int k = 0; k < m.getNumContacts(); ++k) {
                const btManifoldPoint& p = m.getContactPoint(k);
                if (p.getDistance() >= -maxFixedDepth) continue;
                // Out of the fixed collider, for the body, and the collider's own motion there.
                btVector3 out = fixed1 ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
                const btVector3& at = fixed1 ? p.m_positionWorldOnB : p.m_positionWorldOnA;
                btVector3 carried(0, 0, 0);
                if (mover && mover->isKinematicObject())
                    carried = mover->getVelocityInLocalPoint(at - mover->getCenterOfMassPosition());
                btVector3 v = body->getLinearVelocity();
                float in = (v - carried).dot(out);
                if (in < 0) body->setLinearVelocity(v - out * in);
            }
        }
    }

    static Rigidbody::Impl* implOf(const btCollisionObject* o) {
        const auto* rec = static_cast<const Record*>(o->getUserPointer());
        return rec && rec->kind == Record::Kind::Body ? rec->body : nullptr;
    }
    static bool dynamicBody(const btCollisionObject* o) {
        return !o->isStaticOrKinematicObject() && btRigidBody::upcast(o) != nullptr;
    }
    static bool simulated(const btCollisionObject* o) {
        const Record* rec = recordOf(o);
        return rec && rec->dynamic;
    }
    static bool movingKinematic(const btCollisionObject* o) {
        const btRigidBody* b = btRigidBody::upcast(o);
        return b && b->isKinematicObject() && b->isActive() &&
               (b->getLinearVelocity().length2() > 0 || b->getAngularVelocity().length2() > 0);
    }

    btVector3 up() const {
        return getGravity().length2() > 0 ? -getGravity().normalized() : btVector3(0, 1, 0);
    }

    // Whether the contact holds the body up at all: a sleeper that loses one may have to fall or
    // tip over. Contacts beside it come and go as its neighbours tremble.
    bool supports(const btPersistentManifold& m, bool bodyIsB) const {
        constexpr float kHolding = 0.1f;
        for (int i = 0; i < m.getNumContacts(); ++i) {
            const btVector3& n = m.getContactPoint(i).m_normalWorldOnB;
            if ((bodyIsB ? -n : n).dot(up_) > kHolding) return true;
        }
        return false;
    }

    // What a contact between a sleeping body and `other` asks of the sleeper.
    bool wakes(const btPersistentManifold& m, const btRigidBody& sleeper, const btCollisionObject& other,
               bool sleeperIsB) const {
        const btRigidBody* mover = btRigidBody::upcast(&other);
        if (!mover || !mover->isActive() || mover->isStaticOrKinematicObject()) return false;
        // A load from above only presses the sleeper onto what already holds it; the bodies
        // trembling on a pile's resting layers must not keep waking them.
        const btVector3& up = up_;
        constexpr float kFromAbove = -0.7f;
        btVector3 push(0, 0, 0);
        for (int i = 0; i < m.getNumContacts(); ++i) {
            const btManifoldPoint& p = m.getContactPoint(i);
            // The way the contact pushes the sleeper.
            btVector3 n = sleeperIsB ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
            bool fromAbove = n.dot(up) < kFromAbove;
            if (p.getDistance() < -rest.wakeDepth && !fromAbove) return true;
            push += n * p.m_appliedImpulse;
            const btVector3& at = sleeperIsB ? p.m_positionWorldOnA : p.m_positionWorldOnB;
            btVector3 v = mover->getVelocityInLocalPoint(at - mover->getCenterOfMassPosition());
            bool fast = v.length2() > 9 * rest.wakeSpeed * rest.wakeSpeed;
            if (fast || (!fromAbove && v.dot(n) > rest.wakeSpeed)) return true;
        }
        float weight = getGravity().length() * stepTime_ / std::max(sleeper.getInvMass(), 1e-6f);
        float lift = push.dot(up);
        float sideways = (push - up * lift).length();
        return std::max(lift, sideways) > rest.wakeWeights * weight;
    }

    static void takeRestPose(Rigidbody::Impl& b, const btTransform& pose) {
        b.restPose = pose;
        b.restRotationKnown = false;
    }
    static float turnedFromRest(Rigidbody::Impl& b, const btTransform& pose) {
        if (!b.restRotationKnown) {
            b.restRotation = b.restPose.getRotation();
            b.restRotationKnown = true;
        }
        return 2 * std::acos(std::min(1.0f, std::fabs(pose.getRotation().dot(b.restRotation))));
    }

    void settle() {
        constexpr float kQuietShare = 0.5f;
        up_ = up();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            if (Rigidbody::Impl* b = implOf(m_nonStaticRigidBodies[i])) {
                b->touches = 0;
                b->pushed = b->woken = b->restless = false;
            }
        }
        btDispatcher* d = getDispatcher();
        for (int i = 0, n = d->getNumManifolds(); i < n; ++i) {
            const btPersistentManifold& m = *d->getManifoldByIndexInternal(i);
            if (m.getNumContacts() == 0) continue;
            const btCollisionObject* o[2] = {m.getBody0(), m.getBody1()};
            for (int k = 0; k < 2; ++k) {
                Rigidbody::Impl* b = dynamicBody(o[k]) ? implOf(o[k]) : nullptr;
                if (!b) continue;
                const btCollisionObject& other = *o[1 - k];
                if (supports(m, k == 1)) ++b->touches;
                if (movingKinematic(&other)) b->pushed = true;
                // Sleep spreads only through a quiet neighbourhood: a sleeper beside bodies still
                // on the move stands in their way as a rock, and the solver pays in trembling.
                if (const Rigidbody::Impl* ob = dynamicBody(&other) ? implOf(&other) : nullptr;
                    ob && other.isActive() && ob->restTime < rest.time * kQuietShare)
                    b->restless = true;
                const btRigidBody& self = *btRigidBody::upcast(o[k]);
                if (self.getActivationState() == ISLAND_SLEEPING && !b->woken)
                    b->woken = wakes(m, self, other, k == 1);
            }
        }
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            Rigidbody::Impl* b = implOf(body);
            if (!b || body->isStaticOrKinematicObject()) continue;
            bool lostTouch = b->touches < b->touchesBefore;
            b->touchesBefore = b->touches;
            if (body->getActivationState() == ISLAND_SLEEPING) {
                if (b->pushed || b->woken || lostTouch) {
                    // Awake again, but ready to sleep with its island: Bullet marks it active if
                    // it really moves.
                    body->forceActivationState(WANTS_DEACTIVATION);
                    ++counts.woke;
                    b->restTime = 0;
                    takeRestPose(*b, body->getWorldTransform());
                    continue;
                }
                // Woken by anything else (a push, a moved collider), it starts its rest afresh.
                b->restTime = 0;
                takeRestPose(*b, body->getWorldTransform());
            } else if (body->isActive()) {
                const btTransform& pose = body->getWorldTransform();
                // The turn is dearer than the move, and a moving body needs neither rotation.
                bool still =
                    (pose.getOrigin() - b->restPose.getOrigin()).length2() < rest.distance * rest.distance &&
                    turnedFromRest(*b, pose) < rest.angle;
                bool slow = body->getLinearVelocity().length2() < rest.linearSpeed * rest.linearSpeed &&
                            body->getAngularVelocity().length2() < rest.angularSpeed * rest.angularSpeed;
                if (!still || !slow) {
                    takeRestPose(*b, pose);
                    b->restTime = 0;
                }
                b->restTime += stepTime_;
                if (b->restTime < rest.time || b->touches == 0 || b->pushed || b->restless) continue;
                body->setLinearVelocity(btVector3(0, 0, 0));
                body->setAngularVelocity(btVector3(0, 0, 0));
                body->forceActivationState(ISLAND_SLEEPING);
                ++counts.fellAsleep;
                b->restTime = 0;
            } else {
                continue;
            }
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
            frozen_.push_back(body);
        }
    }

    std::vector<float> speeds_;
    std::vector<btRigidBody*> frozen_;
    /// This step's up, for the passes over every contact.
    btVector3 up_{0, 1, 0};
    float stepTime_ = 0;
    std::uint64_t stepCount_ = 0;
};

}  // namespace

float combine(float a, CombineMode ma, float b, CombineMode mb) {
    switch (std::max(ma, mb)) {
        case CombineMode::Average:
            return (a + b) * 0.5f;
        case CombineMode::Minimum:
            return std::min(a, b);
        case CombineMode::Multiply:
            return a * b;
        case CombineMode::Maximum:
            return std::max(a, b);
    }
    return (a + b) * 0.5f;
}

// ---------------------------------------------------------------------------------------------
struct PhysicsWorld::Impl {
    Scene& scene;
    PhysicsSettings settings;
    std::uint32_t matrix[32];

    btDefaultCollisionConfiguration config{poolSizes()};
    CoinAlgorithms coinAlgorithms;
    btCollisionDispatcher dispatcher{&config};
    // Sweep and prune keeps the bounds as they are; the tree broadphase enlarges them, and in a
    // pile of coins that turns most neighbours into pairs.
    SweepBroadphase broadphase{btVector3(-kWorldHalfSize, -kWorldHalfSize, -kWorldHalfSize),
                               btVector3(kWorldHalfSize, kWorldHalfSize, kWorldHalfSize), kMaxProxies,
                               nullptr, true};
    ContactSolver solver;
    LimitedWorld world{&dispatcher, &broadphase, &solver, &config};
    LayerFilter filter;

    std::vector<Collider::Impl*> allColliders;
    std::vector<Rigidbody::Impl*> bodies;
    /// Static and trigger colliders: those with their own collision object.
    std::vector<Collider::Impl*> standalone;
    std::vector<Collider::Impl*> pendingColliders;
    std::vector<Rigidbody::Impl*> dirtyBodies;
    std::vector<Collider::Impl*> rescaled;
    bool refilterAll = false;

    struct Touch {
        std::uint64_t a, b;
        float distance;
    };
    std::vector<Touch> touching;
    std::vector<Touch> scratch;
    std::vector<ContactPair> begins;

    explicit Impl(Scene& s) : scene(s) {
        coinAlgorithms.install(dispatcher, config);
        std::fill(std::begin(matrix), std::end(matrix), 0xFFFFFFFFu);
        filter.matrix = matrix;
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        world.setGravity(btVector3(0, -9.81f, 0));
        // Only awake bodies move by themselves; moved static colliders update their own bounds.
        world.setForceUpdateAllAabbs(false);
        gContactAddedCallback = &contactAdded;
        applySettings();
    }

    ~Impl() {
        // The scene ends its components first, so normally nothing is left here.
        for (auto* b : bodies)
            if (b->inWorld) world.removeRigidBody(b->body.get());
        for (auto* c : standalone) world.removeCollisionObject(c->object.get());
        for (auto* b : bodies) {
            b->owner->impl_ = nullptr;
            delete b;
        }
        for (auto* c : allColliders) {
            c->owner->impl_ = nullptr;
            delete c;
        }
    }

    void warn(const std::string& line) const { scene.services().log().warning(line); }

    void applySettings() {
        auto& info = world.getSolverInfo();
        info.m_numIterations = std::max(1, settings.solverIterations);
        solver.restingDepth = std::max(0.0f, settings.contactSlop);
        info.m_erp2 = std::clamp(settings.contactRecovery, 0.0f, 1.0f);
        constexpr int kFixedFriction =
            SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION;
        if (settings.twoFrictionDirections)
            info.m_solverMode |= kFixedFriction;
        else
            info.m_solverMode &= ~kFixedFriction;
        gDeactivationTime = settings.sleepTime;
        world.rollingFriction = std::max(0.0f, settings.rollingFriction);
        world.maxContactSpeed = std::max(0.0f, settings.maxContactSpeed);
        world.maxFixedDepth = std::max(0.0f, settings.maxFixedDepth);
        solver.fixedDepth = world.maxFixedDepth;
        solver.splitBetweenBodies = settings.splitBetweenBodies;
        solver.newcomerSteps = std::max(0, settings.newcomerSteps);
        auto positive = [](float v) { return std::max(0.0f, v); };
        world.rest = {positive(settings.restDistance),    positive(settings.restAngle),
                      positive(settings.restLinearSpeed), positive(settings.restAngularSpeed),
                      positive(settings.restTime),        positive(settings.wakeSpeed),
                      positive(settings.wakeDepth),       positive(settings.wakeWeights)};
    }

    int checkedLayer(const GameObject& o) const {
        int layer = o.layer();
        if (layer >= 0 && layer < 32) return layer;
        warn("Object \"" + o.name() + "\" has layer " + std::to_string(layer) +
             ", outside 0 to 31; physics uses layer 0");
        return 0;
    }

    // --- shapes ---------------------------------------------------------------------------
    float marginFor(float smallestHalf) const {
        return std::clamp(settings.marginFraction * smallestHalf, 0.0f, settings.maxMargin);
    }

    std::unique_ptr<btCollisionShape> makeShape(const Collider& c, Vec3 scale) const {
        Vec3 s{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
        constexpr float kTiny = 1e-4f;
        switch (c.shape) {
            case ColliderShape::Box: {
                btVector3 half(std::max(std::fabs(c.size.x) * s.x * 0.5f, kTiny),
                               std::max(std::fabs(c.size.y) * s.y * 0.5f, kTiny),
                               std::max(std::fabs(c.size.z) * s.z * 0.5f, kTiny));
                auto box = std::make_unique<btBoxShape>(half);
                // Bullet keeps the outer size when the skin changes.
                box->setMargin(marginFor(std::min({half.x(), half.y(), half.z()})));
                return box;
            }
            case ColliderShape::Cylinder: {
                float r = std::max(std::fabs(c.size.x) * std::max(s.x, s.z) * 0.5f, kTiny);
                float h = std::max(std::fabs(c.size.y) * s.y * 0.5f, kTiny);
                auto cyl = std::make_unique<CoinShape>(btVector3(r, h, r));
                cyl->setMargin(marginFor(std::min(r, h)));
                return cyl;
            }
            case ColliderShape::Sphere: {
                float r = std::max(std::fabs(c.size.x) * std::max({s.x, s.y, s.z}) * 0.5f, kTiny);
                return std::make_unique<btSphereShape>(r);
            }
            case ColliderShape::ConvexHull:
                return makeHull(c, s);
        }
        return std::make_unique<btSphereShape>(kTiny);
    }

    std::unique_ptr<btCollisionShape> makeHull(const Collider& c, Vec3 s) const {
        std::vector<float> coords;
        coords.reserve(c.points.size() * 3);
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (Vec3 p : c.points) {
            Vec3 q = scaled(p, s);
            if (!finite(q)) continue;
            coords.insert(coords.end(), {q.x, q.y, q.z});
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
        int count = static_cast<int>(coords.size() / 3);
        Vec3 extent = count > 0 ? hi - lo : Vec3{};
        float smallest = std::min({extent.x, extent.y, extent.z}) * 0.5f;
        btConvexHullComputer hull;
        btScalar shrunk = -1;
        if (count >= 4 && smallest > 1e-5f) {
            // The skin lies outside the hull, so the hull is pulled in by it first.
            shrunk = hull.compute(coords.data(), 3 * sizeof(float), count, marginFor(smallest), 0.5f);
        }
        if (shrunk < 0 || hull.vertices.size() < 4) {
            warn("Convex hull collider on \"" + c.gameObject().name() +
                 "\" needs at least four points that span a volume; it collides as its bounding box");
            Vec3 half = extent * 0.5f;
            auto box = std::make_unique<btBoxShape>(
                btVector3(std::max(half.x, 1e-4f), std::max(half.y, 1e-4f), std::max(half.z, 1e-4f)));
            box->setMargin(0);
            return box;
        }
        auto shape = std::make_unique<btConvexHullShape>();
        for (int i = 0; i < hull.vertices.size(); ++i) shape->addPoint(hull.vertices[i], false);
        shape->setMargin(shrunk);
        // No polyhedral features: Bullet's face clipping ignores the skin and lets hulls sink by it.
        shape->recalcLocalAabb();
        return shape;
    }

    static btTransform colliderPose(const Collider& c) {
        const GameObject& o = c.gameObject();
        Quat r = o.rotation();
        return btTransform(toBt(r), toBt(o.position() + r * scaled(o.lossyScale(), c.center)));
    }

    // --- registration ---------------------------------------------------------------------
    void addCollider(Collider& c) {
        auto* impl = new Collider::Impl;
        impl->world = this;
        impl->owner = &c;
        impl->allIndex = allColliders.size();
        allColliders.push_back(impl);
        c.impl_ = impl;
        impl->active = c.gameObject().activeInHierarchy();
        if (impl->active) queue(impl);
    }

    void removeCollider(Collider::Impl* c) {
        unbind(c);
        allColliders[c->allIndex] = allColliders.back();
        allColliders[c->allIndex]->allIndex = c->allIndex;
        allColliders.pop_back();
        c->owner->impl_ = nullptr;
        delete c;
    }

    void queue(Collider::Impl* c) {
        if (c->pending) return;
        c->pending = true;
        pendingColliders.push_back(c);
    }

    // Takes the collider out of whatever it is part of; it stays registered.
    void unbind(Collider::Impl* c) {
        if (c->pending) {
            std::erase(pendingColliders, c);
            c->pending = false;
        }
        if (c->body) {
            // The body stops referring to the shape before the shape goes.
            markDirty(c->body);
            std::erase(c->body->colliders, c);
            c->body = nullptr;
        }
        if (c->object) {
            world.removeCollisionObject(c->object.get());
            standalone[c->standaloneIndex] = standalone.back();
            standalone[c->standaloneIndex]->standaloneIndex = c->standaloneIndex;
            standalone.pop_back();
            c->object.reset();
        }
        c->shape.reset();
    }

    void refreshCollider(Collider::Impl* c) {
        unbind(c);
        c->active = c->owner->gameObject().activeInHierarchy();
        if (c->active) queue(c);
    }

    void addBody(Rigidbody& b) {
        auto* impl = new Rigidbody::Impl;
        impl->world = this;
        impl->owner = &b;
        btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, nullptr);
        impl->body = std::make_unique<btRigidBody>(info);
        impl->record.kind = Record::Kind::Body;
        impl->record.body = impl;
        impl->body->setUserPointer(&impl->record);
        impl->listIndex = bodies.size();
        bodies.push_back(impl);
        b.impl_ = impl;
        impl->active = b.gameObject().activeInHierarchy();
        markDirty(impl);
        claimColliders(impl);
    }

    // Colliders of the body's object and its children may now belong to it.
    void claimColliders(Rigidbody::Impl* b) {
        for (Collider* c : b->owner->gameObject().getComponentsInChildren<Collider>())
            if (c->impl_ && c->impl_->active && !c->impl_->pending && c->impl_->body != b)
                refreshCollider(c->impl_);
    }

    void removeBody(Rigidbody::Impl* b) {
        if (b->inWorld) world.removeRigidBody(b->body.get());
        b->inWorld = false;
        std::vector<Collider::Impl*> orphans = b->colliders;
        for (auto* c : orphans) {
            c->body = nullptr;
            c->shape.reset();
        }
        b->colliders.clear();
        if (b->dirty) std::erase(dirtyBodies, b);
        bodies[b->listIndex] = bodies.back();
        bodies[b->listIndex]->listIndex = b->listIndex;
        bodies.pop_back();
        b->owner->impl_ = nullptr;
        delete b;
        // They fall to an ancestor's body or become static, unless they go too.
        for (auto* c : orphans) queue(c);
    }

    void markDirty(Rigidbody::Impl* b) {
        if (b->inWorld) {
            world.removeRigidBody(b->body.get());
            b->inWorld = false;
        }
        if (!b->dirty) {
            b->dirty = true;
            dirtyBodies.push_back(b);
        }
    }

    // --- sync before a step or a query ----------------------------------------------------
    /// `stepping` for the sync that begins a step; queries sync too, and must not change what the
    /// step does.
    void sync(bool stepping = false) {
        if (refilterAll) {
            refilterAll = false;
            for (auto* b : bodies)
                if (b->inWorld) readd(b);
            for (auto* c : standalone) readd(c);
        }
        if (!pendingColliders.empty()) {
            std::vector<Collider::Impl*> list;
            list.swap(pendingColliders);
            for (auto* c : list) {
                c->pending = false;
                bind(c);
            }
        }
        for (auto* b : bodies)
            if (b->inWorld) followObject(b, stepping);
        if (!dirtyBodies.empty()) {
            std::vector<Rigidbody::Impl*> list;
            list.swap(dirtyBodies);
            for (auto* b : list) {
                b->dirty = false;
                rebuild(b);
            }
        }
        rescaled.clear();
        for (auto* c : standalone) followObject(c);
        // Rebuilt after the walk, which they would reorder.
        for (auto* c : rescaled) {
            unbind(c);
            bind(c);
        }
    }

    void bind(Collider::Impl* c) {
        if (!c->active) return;
        Collider& col = *c->owner;
        if (col.isTrigger()) {
            makeStandalone(c, Record::Kind::Trigger);
            return;
        }
        Rigidbody* rb = col.attachedRigidbody();
        if (!rb) {
            makeStandalone(c, Record::Kind::Static);
            return;
        }
        if (!rb->impl_ || !rb->impl_->active) {
            // Its body has not joined yet.
            queue(c);
            return;
        }
        c->body = rb->impl_;
        c->body->colliders.push_back(c);
        markDirty(c->body);
    }

    // The broadphase has a fixed number of proxies.
    bool roomFor(const GameObject& o) const {
        if (broadphase.getNumHandles() + 1 < kMaxProxies) return true;
        warn("Physics is full (" + std::to_string(kMaxProxies) + " colliders and bodies); \"" + o.name() +
             "\" does not collide");
        return false;
    }

    void makeStandalone(Collider::Impl* c, Record::Kind kind) {
        GameObject& o = c->owner->gameObject();
        if (!roomFor(o)) return;
        c->scale = o.lossyScale();
        c->version = o.transformVersion();
        c->shape = makeShape(*c->owner, c->scale);
        c->object = std::make_unique<btCollisionObject>();
        c->object->setCollisionShape(c->shape.get());
        int flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        if (kind == Record::Kind::Trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        c->object->setCollisionFlags(flags);
        c->object->setWorldTransform(colliderPose(*c->owner));
        c->object->forceActivationState(ISLAND_SLEEPING);
        c->record = Record{kind, false, checkedLayer(o), o.id(), nullptr, c};
        c->object->setUserPointer(&c->record);
        c->standaloneIndex = standalone.size();
        standalone.push_back(c);
        world.addCollisionObject(c->object.get(), kGroup, kMask);
        if (kind == Record::Kind::Static) wakeAround(c->object.get());
    }

    void rebuild(Rigidbody::Impl* b) {
        if (!b->active) return;
        Rigidbody& rb = *b->owner;
        GameObject& o = rb.gameObject();
        if (!roomFor(o)) return;
        btRigidBody& body = *b->body;
        b->scale = o.lossyScale();
        b->version = b->stepVersion = o.transformVersion();
        btTransform pose = poseOf(o);
        btTransform inverse = pose.inverse();

        b->compound.reset();
        btCollisionShape* shape = nullptr;
        for (auto* c : b->colliders) {
            c->shape = makeShape(*c->owner, c->owner->gameObject().lossyScale());
            c->local = inverse * colliderPose(*c->owner);
            c->version = c->owner->gameObject().transformVersion();
        }
        if (b->colliders.size() == 1 && sameTransform(b->colliders[0]->local, btTransform::getIdentity())) {
            b->colliders[0]->local = btTransform::getIdentity();
            shape = b->colliders[0]->shape.get();
        } else {
            // Also stands in, empty, while the body has no solid collider.
            b->compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b->colliders.size()));
            for (auto* c : b->colliders) b->compound->addChildShape(c->local, c->shape.get());
            shape = b->compound.get();
        }
        body.setCollisionShape(shape);

        float mass = rb.mass;
        if (!(mass > 0) || !std::isfinite(mass)) {
            warn("Rigidbody on \"" + o.name() + "\" has mass " + std::to_string(mass) + "; it uses 1");
            mass = 1;
        }
        int flags = body.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        if (rb.isKinematic()) {
            body.setMassProps(0, btVector3(0, 0, 0));
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        } else {
            btVector3 inertia(0, 0, 0);
            shape->calculateLocalInertia(mass, inertia);
            body.setMassProps(mass, inertia);
            flags &= ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        }
        body.setCollisionFlags(flags);
        body.updateInertiaTensor();
        body.setDamping(std::clamp(rb.linearDamping, 0.0f, 1.0f), std::clamp(rb.angularDamping, 0.0f, 1.0f));
        body.setSleepingThresholds(settings.sleepLinearSpeed, settings.sleepAngularSpeed);

        body.setCcdMotionThreshold(0);
        body.setCcdSweptSphereRadius(0);
        if (rb.continuousCollision && shape->isConvex()) {
            btVector3 lo, hi;
            shape->getAabb(btTransform::getIdentity(), lo, hi);
            btVector3 half = (hi - lo) * 0.5f;
            float smallest = std::min({half.x(), half.y(), half.z()});
            body.setCcdMotionThreshold(settings.ccdMotionFraction * smallest);
            body.setCcdSweptSphereRadius(settings.ccdSweptFraction * smallest);
        }

        body.setWorldTransform(pose);
        body.setInterpolationWorldTransform(pose);
        if (rb.isKinematic()) {
            // Bullet reads a kinematic body's pose from its motion state at every step.
            b->motion.setWorldTransform(pose);
            body.setMotionState(&b->motion);
        } else {
            body.setMotionState(nullptr);
        }
        b->record.dynamic = !rb.isKinematic();
        b->record.layer = checkedLayer(o);
        b->record.object = o.id();
        world.addRigidBody(&body, kGroup, kMask);
        b->inWorld = true;
        // The step it arrives at, for the solver's newcomers.
        body.setUserIndex2(static_cast<int>(world.steps()));
        if (rb.isKinematic()) {
            body.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            body.forceActivationState(ACTIVE_TAG);
            body.setDeactivationTime(0);
        }
    }

    void readd(Rigidbody::Impl* b) {
        btRigidBody* body = b->body.get();
        int state = body->getActivationState();
        world.removeRigidBody(body);
        b->record.layer = checkedLayer(b->owner->gameObject());
        world.addRigidBody(body, kGroup, kMask);
        if (body->isKinematicObject()) {
            body->forceActivationState(DISABLE_DEACTIVATION);
        } else {
            body->forceActivationState(state == ISLAND_SLEEPING ? WANTS_DEACTIVATION : state);
        }
    }

    void readd(Collider::Impl* c) {
        world.removeCollisionObject(c->object.get());
        c->record.layer = checkedLayer(c->owner->gameObject());
        world.addCollisionObject(c->object.get(), kGroup, kMask);
    }

    // Pushes game-side moves of the object into Bullet.
    void followObject(Rigidbody::Impl* b, bool stepping) {
        GameObject& o = b->owner->gameObject();
        std::uint64_t v = o.transformVersion();
        const bool stayedOverStep = v == b->stepVersion;
        if (stepping) b->stepVersion = v;
        if (b->compound) {
            // A child collider moved relative to the body.
            for (auto* c : b->colliders) {
                std::uint64_t cv = c->owner->gameObject().transformVersion();
                if (cv == c->version) continue;
                c->version = cv;
                btTransform local = poseOf(o).inverse() * colliderPose(*c->owner);
                if (!sameTransform(local, c->local) || c->owner->gameObject().lossyScale() != c->scale) {
                    markDirty(b);
                    return;
                }
            }
        }
        btRigidBody& body = *b->body;
        if (v == b->version) {
            if (stepping && stayedOverStep && b->owner->isKinematic()) rest(body);
            return;
        }
        b->version = v;
        if (o.lossyScale() != b->scale) {
            markDirty(b);
            return;
        }
        btTransform pose = poseOf(o);
        if (b->owner->isKinematic()) {
            if (body.getActivationState() == ISLAND_SLEEPING) body.forceActivationState(DISABLE_DEACTIVATION);
            b->motion.setWorldTransform(pose);
            body.setWorldTransform(pose);
        } else {
            // A teleport keeps the velocity.
            body.setWorldTransform(pose);
            body.setInterpolationWorldTransform(pose);
            body.activate(true);
        }
        world.updateSingleAabb(&body);
    }

    // A kinematic body that stayed put this step sleeps: an awake one wakes everything it touches at
    // every step, and a pile leaning on a stopped pusher would never come to rest.
    static void rest(btRigidBody& body) {
        if (body.getActivationState() == ISLAND_SLEEPING) return;
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.setInterpolationWorldTransform(body.getWorldTransform());
        body.forceActivationState(ISLAND_SLEEPING);
    }

    void followObject(Collider::Impl* c) {
        GameObject& o = c->owner->gameObject();
        std::uint64_t v = o.transformVersion();
        if (v == c->version) return;
        c->version = v;
        if (o.lossyScale() != c->scale) {
            rescaled.push_back(c);
            return;
        }
        c->object->setWorldTransform(colliderPose(*c->owner));
        world.updateSingleAabb(c->object.get());
        if (c->record.kind == Record::Kind::Static) wakeAround(c->object.get());
    }

    // A static collider that moved wakes the bodies it may now touch.
    void wakeAround(btCollisionObject* obj) {
        struct Waker : btBroadphaseAabbCallback {
            bool process(const btBroadphaseProxy* proxy) override {
                auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
                if (!o->isStaticOrKinematicObject()) o->activate(true);
                return true;
            }
        } waker;
        btVector3 lo, hi;
        obj->getCollisionShape()->getAabb(obj->getWorldTransform(), lo, hi);
        btVector3 slack(0.05f, 0.05f, 0.05f);
        broadphase.aabbTest(lo - slack, hi + slack, waker);
    }

    // --- the step -------------------------------------------------------------------------
    void step(float dt) {
        sync(true);
        solver.resetCounts();
        solver.step = world.steps() + 1;
        world.stepSimulation(dt, 1, dt);
        writeBack();
        gatherContacts();
    }

    void writeBack() {
        for (auto* b : bodies) {
            if (!b->inWorld || !b->record.dynamic || !b->body->isActive()) continue;
            const btTransform& t = b->body->getWorldTransform();
            GameObject& o = b->owner->gameObject();
            o.setPosition(fromBt(t.getOrigin()));
            o.setRotation(fromBt(t.getRotation()));
            b->version = o.transformVersion();
        }
    }

    void gatherContacts() {
        scratch.clear();
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            int points = m->getNumContacts();
            if (points == 0) continue;
            const Record* r0 = recordOf(m->getBody0());
            const Record* r1 = recordOf(m->getBody1());
            if (!r0 || !r1 || r0->kind == Record::Kind::Trigger || r1->kind == Record::Kind::Trigger)
                continue;
            float d = m->getContactPoint(0).getDistance();
            for (int p = 1; p < points; ++p) d = std::min(d, m->getContactPoint(p).getDistance());
            std::uint64_t a = packId(r0->object), b = packId(r1->object);
            if (a == b) continue;
            if (a > b) std::swap(a, b);
            scratch.push_back({a, b, d});
        }
        auto byPair = [](const Touch& x, const Touch& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; };
        std::sort(scratch.begin(), scratch.end(), byPair);
        // One entry per pair of objects, with its nearest point.
        std::size_t w = 0;
        for (std::size_t r = 0; r < scratch.size(); ++r) {
            if (w > 0 && scratch[w - 1].a == scratch[r].a && scratch[w - 1].b == scratch[r].b) {
                scratch[w - 1].distance = std::min(scratch[w - 1].distance, scratch[r].distance);
            } else {
                scratch[w++] = scratch[r];
            }
        }
        scratch.resize(w);
        std::size_t keep = 0;
        std::size_t p = 0;
        for (const Touch& t : scratch) {
            while (p < touching.size() && byPair(touching[p], t)) ++p;
            bool was = p < touching.size() && touching[p].a == t.a && touching[p].b == t.b;
            if (!was && t.distance > kContactBeginDistance) continue;
            if (!was) begins.push_back({unpackId(t.a), unpackId(t.b)});
            scratch[keep++] = t;
        }
        scratch.resize(keep);
        touching.swap(scratch);
    }

    // --- queries --------------------------------------------------------------------------
    Collider* hitCollider(const btCollisionObject* obj, int childIndex) const {
        return colliderOf(recordOf(obj), childIndex);
    }
};

// ---------------------------------------------------------------------------------------------
// Collider

Collider::~Collider() {
    if (impl_) impl_->world->removeCollider(impl_);
}

void Collider::awake() {
    gameObject().scene().physics().add(*this);
}
void Collider::onDestroy() {
    if (impl_) impl_->world->removeCollider(impl_);
}
void Collider::onEnable() {
    if (impl_) impl_->world->refreshCollider(impl_);
}
void Collider::onDisable() {
    if (impl_) impl_->world->refreshCollider(impl_);
}

void Collider::setTrigger(bool trigger) {
    if (trigger == trigger_) return;
    trigger_ = trigger;
    if (impl_) impl_->world->refreshCollider(impl_);
}

void Collider::setMaterial(const PhysicsMaterial& m) {
    material_ = m;
    // Existing contact points keep the values they were made with; start them afresh.
    if (!impl_) return;
    if (impl_->body && impl_->body->inWorld) {
        impl_->world->readd(impl_->body);
    } else if (impl_->object) {
        impl_->world->readd(impl_);
    }
}

Bounds Collider::bounds() const {
    return gameObject().scene().physics().colliderBounds(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    return gameObject().getComponentInParent<Rigidbody>();
}

// ---------------------------------------------------------------------------------------------
// Rigidbody

Rigidbody::~Rigidbody() {
    if (impl_) impl_->world->removeBody(impl_);
}

void Rigidbody::awake() {
    gameObject().scene().physics().add(*this);
}
void Rigidbody::onDestroy() {
    if (impl_) impl_->world->removeBody(impl_);
}

void Rigidbody::onEnable() {
    if (!impl_) return;
    impl_->active = true;
    impl_->world->markDirty(impl_);
}

void Rigidbody::onDisable() {
    if (!impl_) return;
    impl_->active = false;
    impl_->world->markDirty(impl_);
}

void Rigidbody::setKinematic(bool kinematic) {
    if (kinematic == kinematic_) return;
    kinematic_ = kinematic;
    if (!impl_) return;
    // A body set free starts at rest, as a kinematic body moved by its transform has no velocity of its own.
    impl_->body->setLinearVelocity(btVector3(0, 0, 0));
    impl_->body->setAngularVelocity(btVector3(0, 0, 0));
    impl_->world->markDirty(impl_);
}

Vec3 Rigidbody::velocity() const {
    return impl_ ? fromBt(impl_->body->getLinearVelocity()) : Vec3{};
}

void Rigidbody::setVelocity(Vec3 v) {
    if (!impl_ || kinematic_ || !finite(v)) return;
    impl_->body->setLinearVelocity(toBt(v));
    impl_->body->activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
    return impl_ ? fromBt(impl_->body->getAngularVelocity()) : Vec3{};
}

void Rigidbody::addForce(Vec3 force, ForceMode mode) {
    if (!impl_ || kinematic_ || !finite(force)) return;
    btRigidBody& body = *impl_->body;
    if (mode == ForceMode::Force) {
        // Bullet integrates the accumulated force over the next step and then clears it.
        body.applyCentralForce(toBt(force));
    } else {
        body.setLinearVelocity(body.getLinearVelocity() + toBt(force));
    }
    body.activate(true);
}

void Rigidbody::addExplosionForce(float power, Vec3 center, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!impl_ || kinematic_ || !(radius > 0) || !finite(center)) return;
    Vec3 com = gameObject().position();
    float d = distance(com, center);
    if (d > radius) return;
    float strength = power * (1 - d / radius);
    Vec3 dir = (com - (center - Vec3{0, upwardsModifier, 0})).normalized();
    if (dir == Vec3{}) dir = {0, 1, 0};
    addForce(dir * strength, mode);
}

bool Rigidbody::isSleeping() const {
    return impl_ && impl_->inWorld && !kinematic_ && !impl_->body->isActive();
}

// ---------------------------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld(Scene& scene) : impl_(std::make_unique<Impl>(scene)) {}
PhysicsWorld::~PhysicsWorld() = default;

Vec3 PhysicsWorld::gravity() const {
    return fromBt(impl_->world.getGravity());
}

void PhysicsWorld::setGravity(Vec3 g) {
    if (!finite(g)) {
        impl_->warn("Gravity must be finite; it stays as it was");
        return;
    }
    impl_->world.setGravity(toBt(g));
    for (auto* b : impl_->bodies)
        if (b->inWorld && b->record.dynamic) {
            b->body->setGravity(toBt(g));
            b->body->activate(true);
        }
}

const PhysicsSettings& PhysicsWorld::settings() const {
    return impl_->settings;
}

void PhysicsWorld::setSettings(const PhysicsSettings& s) {
    impl_->settings = s;
    impl_->applySettings();
    for (auto* b : impl_->bodies) impl_->markDirty(b);
    std::vector<Collider::Impl*> own = impl_->standalone;
    for (auto* c : own) impl_->refreshCollider(c);
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) {
        impl_->warn("Layer collision between " + std::to_string(a) + " and " + std::to_string(b) +
                    " ignored: layers are 0 to 31");
        return;
    }
    std::uint32_t* m = impl_->matrix;
    if (ignore) {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    } else {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    }
    impl_->refilterAll = true;
}

bool PhysicsWorld::layersCollide(int a, int b) const {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
    return (impl_->matrix[a] >> b) & 1u;
}

std::optional<RaycastHit> PhysicsWorld::raycast(const Ray& ray, float maxDistance, std::uint32_t layerMask,
                                                bool hitTriggers) const {
    Vec3 dir = ray.direction.normalized();
    if (!finite(ray.origin) || !finite(ray.direction) || dir == Vec3{} || !(maxDistance > 0) ||
        !std::isfinite(maxDistance)) {
        impl_->warn("Raycast needs a finite origin, a direction and a positive finite distance");
        return std::nullopt;
    }
    impl_->sync();
    struct Callback : btCollisionWorld::RayResultCallback {
        std::uint32_t mask = 0;
        bool triggers = false;
        int child = -1;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const Record* r = recordOf(proxy);
            if (!r || (r->kind == Record::Kind::Trigger && !triggers)) return false;
            return (mask >> r->layer) & 1u;
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
            if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            return r.m_hitFraction;
        }
    } cb;
    cb.mask = layerMask;
    cb.triggers = hitTriggers;
    cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    btVector3 from = toBt(ray.origin);
    btVector3 to = toBt(ray.origin + dir * maxDistance);
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    Collider* c = impl_->hitCollider(cb.m_collisionObject, cb.child);
    if (!c) return std::nullopt;
    RaycastHit hit;
    hit.collider = c;
    hit.object = &c->gameObject();
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.point = ray.origin + dir * hit.distance;
    return hit;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 center, float radius, std::uint32_t layerMask,
                                                   bool includeTriggers) const {
    std::vector<Collider*> out;
    if (!finite(center) || !(radius > 0) || !std::isfinite(radius)) {
        impl_->warn("Sphere overlap needs a finite centre and a positive finite radius");
        return out;
    }
    impl_->sync();
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    struct Callback : btCollisionWorld::ContactResultCallback {
        const btCollisionObject* probe = nullptr;
        const Impl* impl = nullptr;
        std::uint32_t mask = 0;
        bool triggers = false;
        std::vector<Collider*>* out = nullptr;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const Record* r = recordOf(proxy);
            if (!r || (r->kind == Record::Kind::Trigger && !triggers)) return false;
            return (mask >> r->layer) & 1u;
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                                 const btCollisionObjectWrapper* w1, int, int index1) override {
            if (cp.getDistance() > 0) return 0;
            bool first = w0->getCollisionObject() != probe;
            Collider* c = impl->hitCollider(first ? w0->getCollisionObject() : w1->getCollisionObject(),
                                            first ? index0 : index1);
            if (c && std::find(out->begin(), out->end(), c) == out->end()) out->push_back(c);
            return 0;
        }
    } cb;
    cb.probe = &probe;
    cb.impl = impl_.get();
    cb.mask = layerMask;
    cb.triggers = includeTriggers;
    cb.out = &out;
    impl_->world.contactTest(&probe, cb);
    return out;
}

void PhysicsWorld::step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) {
        impl_->warn("Physics step of " + std::to_string(dt) + " s skipped: it must be positive");
        return;
    }
    impl_->step(dt);
}

std::vector<ContactPair> PhysicsWorld::takeContactBegins() {
    std::vector<ContactPair> out;
    out.swap(impl_->begins);
    return out;
}

PhysicsWorld::Stats PhysicsWorld::stats() const {
    Stats s;
    for (auto* b : impl_->bodies) {
        if (!b->inWorld) continue;
        ++s.bodies;
        if (b->record.dynamic && b->body->isActive()) ++s.awakeBodies;
    }
    s.contactPairs = static_cast<int>(impl_->touching.size());
    const ContactSolver::RowCounts& rows = impl_->solver.rowCounts();
    s.contactRows = rows.contact;
    s.frictionRows = rows.friction;
    s.rollingRows = rows.rolling;
    s.fellAsleep = impl_->world.counts.fellAsleep;
    s.woke = impl_->world.counts.woke;
    return s;
}

void PhysicsWorld::add(Collider& c) {
    if (!c.impl_) impl_->addCollider(c);
}
void PhysicsWorld::remove(Collider& c) {
    if (c.impl_) impl_->removeCollider(c.impl_);
}
void PhysicsWorld::add(Rigidbody& b) {
    if (!b.impl_) impl_->addBody(b);
}
void PhysicsWorld::remove(Rigidbody& b) {
    if (b.impl_) impl_->removeBody(b.impl_);
}

void PhysicsWorld::layerChanged(GameObject& o) {
    if (auto* rb = o.getComponent<Rigidbody>(); rb && rb->impl_ && rb->impl_->inWorld)
        impl_->readd(rb->impl_);
    for (Collider* c : o.getComponents<Collider>())
        if (c->impl_ && c->impl_->object) impl_->readd(c->impl_);
}

void PhysicsWorld::refresh(Collider& c) {
    if (c.impl_) impl_->refreshCollider(c.impl_);
}

void PhysicsWorld::refresh(Rigidbody& b) {
    if (b.impl_) impl_->markDirty(b.impl_);
}

Bounds PhysicsWorld::colliderBounds(const Collider& c) const {
    impl_->sync();
    btVector3 lo, hi;
    Collider::Impl* ci = c.impl_;
    if (ci && ci->object) {
        ci->object->getCollisionShape()->getAabb(ci->object->getWorldTransform(), lo, hi);
    } else if (ci && ci->body && ci->body->inWorld && ci->shape) {
        ci->shape->getAabb(ci->body->body->getWorldTransform() * ci->local, lo, hi);
    } else {
        auto shape = impl_->makeShape(c, c.gameObject().lossyScale());
        shape->getAabb(Impl::colliderPose(c), lo, hi);
    }
    return {fromBt(lo), fromBt(hi)};
}

// ---------------------------------------------------------------------------------------------

std::vector<Vec3> coinHullPoints(float diameter, float thickness, int sides) {
    sides = std::max(sides, 3);
    std::vector<Vec3> points;
    points.reserve(static_cast<std::size_t>(sides) * 2);
    float r = diameter * 0.5f, h = thickness * 0.5f;
    for (int i = 0; i < sides; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
        points.push_back({r * std::cos(a), h, r * std::sin(a)});
        points.push_back({r * std::cos(a), -h, r * std::sin(a)});
    }
    return points;
}

Collider& addCoinCollider(GameObject& object, float diameter, float thickness) {
    // Measured on drops and stacks: Bullet's round cylinder with continuous collision tunnels least and
    // stacks steadily; the rolling friction of the world settles its wobble.
    auto& c = object.addComponent<Collider>(ColliderShape::Cylinder, Vec3{diameter, thickness, diameter});
    if (auto* body = object.getComponent<Rigidbody>(); body && !body->continuousCollision) {
        body->continuousCollision = true;
        object.scene().physics().refresh(*body);
    }
    return c;
}

}  // namespace cp
