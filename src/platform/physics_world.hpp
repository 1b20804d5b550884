#pragma once
// The physics world's private parts, shared by its sources (physics*.cpp) and by nothing else: the
// records Bullet's objects carry, the bookkeeping of colliders and bodies, and the Bullet world with
// the solver tweaks the board needs. Each source has one job: physics.cpp the components and the
// world's public face, physics_bookkeeping.cpp registration, physics_shapes.cpp the collision shapes,
// physics_step.cpp the step and its sync, physics_tweaks.cpp what the world does to Bullet's solve,
// physics_contacts.cpp the contact events, physics_queries.cpp rays, overlaps and bounds.

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/physics.hpp"
#include "platform/physics_coin_shape.hpp"
#include "platform/physics_solver.hpp"

namespace cp {

inline btVector3 toBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat fromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

inline btTransform poseOf(const GameObject& o) {
    return btTransform(toBt(o.rotation()), toBt(o.position()));
}

inline bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline std::uint64_t packId(ObjectId id) {
    return (std::uint64_t{id.generation} << 32) | id.index;
}
inline ObjectId unpackId(std::uint64_t v) {
    return ObjectId{static_cast<std::uint32_t>(v & 0xFFFFFFFFu), static_cast<std::uint32_t>(v >> 32)};
}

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

inline btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    // A pile of a thousand coins has several thousand near pairs.
    info.m_defaultMaxCollisionAlgorithmPoolSize = 16384;
    return info;
}

inline bool sameTransform(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-12f &&
           std::fabs(std::fabs(a.getRotation().dot(b.getRotation())) - 1) < 1e-7f;
}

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
    /// This step: it touched a fixed collider only along a line (on its rim), and how many objects.
    bool onRim = false;
    int neighbours = 0;
    /// The last step it touched another simulated body.
    std::uint64_t crowdStep = 0;
};

inline const Record* recordOf(const btCollisionObject* o) {
    return static_cast<const Record*>(o->getUserPointer());
}
inline const Record* recordOf(const btBroadphaseProxy* p) {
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

/// The collider a Bullet object (and child shape of a compound) stands for, or null.
Collider* colliderOf(const Record* rec, int childIndex);

/// Bullet's callback for a new contact point: the point's friction and bounce from the materials.
bool contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                  const btCollisionObjectWrapper* w1, int, int index1);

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

    void solveConstraints(btContactSolverInfo& info) override;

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
    void internalSingleStepSimulation(btScalar dt) override;

    void calculateSimulationIslands() override;

  private:
    void assignRollingFriction();

    void holdOut();

    static Rigidbody::Impl* implOf(const btCollisionObject* o);
    static bool dynamicBody(const btCollisionObject* o);
    static bool simulated(const btCollisionObject* o);
    static bool movingKinematic(const btCollisionObject* o);

    btVector3 up() const;

    bool supports(const btPersistentManifold& m, bool bodyIsB) const;

    bool wakes(const btPersistentManifold& m, const btRigidBody& sleeper, const btCollisionObject& other,
               bool sleeperIsB) const;

    static void takeRestPose(Rigidbody::Impl& b, const btTransform& pose);
    static float turnedFromRest(Rigidbody::Impl& b, const btTransform& pose);

    void settle();

    std::vector<float> speeds_;
    std::vector<btRigidBody*> frozen_;
    /// This step's up, for the passes over every contact.
    btVector3 up_{0, 1, 0};
    float stepTime_ = 0;
    std::uint64_t stepCount_ = 0;
};

/// The pairs of objects that touch, step after step, found by hashing instead of sorting every pair.
/// Two tables take turns: this step's pairs go into one while last step's are looked up in the other;
/// a slot counts only in the step it was stamped with, so neither is ever cleared.
class TouchingPairs {
  public:
    /// Starts a step in which at most `pairs` pairs of objects will be seen.
    void beginStep(std::size_t pairs);
    /// A pair (a < b, packed ids) with a point `distance` apart; a pair may be seen several times.
    void see(std::uint64_t a, std::uint64_t b, float distance);
    /// Pairs seen this step touch if they touched the step before or came within `beginDistance`;
    /// those that begin to touch are added to `begins` in the order of their ids.
    void endStep(float beginDistance, std::vector<ContactPair>& begins);
    int count() const { return count_; }

  private:
    struct Slot {
        std::uint64_t a = 0, b = 0;
        float distance = 0;
        std::uint32_t stamp = 0;
        bool touching = false;
    };
    Slot* find(std::vector<Slot>& table, std::uint32_t stamp, std::uint64_t a, std::uint64_t b, bool insert);

    std::vector<Slot> tables_[2];
    std::vector<Slot*> seen_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> begun_;
    std::uint32_t step_ = 0;
    int count_ = 0;
};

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

    TouchingPairs touching;
    std::vector<ContactPair> begins;

    explicit Impl(Scene& s);

    ~Impl();

    void warn(const std::string& line) const { scene.services().log().warning(line); }

    void applySettings();

    int checkedLayer(const GameObject& o) const;

    // --- shapes ---------------------------------------------------------------------------
    float marginFor(float smallestHalf) const;

    std::unique_ptr<btCollisionShape> makeShape(const Collider& c, Vec3 scale) const;

    std::unique_ptr<btCollisionShape> makeHull(const Collider& c, Vec3 s) const;

    static btTransform colliderPose(const Collider& c);

    // --- registration ---------------------------------------------------------------------
    void addCollider(Collider& c);

    void removeCollider(Collider::Impl* c);

    void queue(Collider::Impl* c);

    void unbind(Collider::Impl* c);

    void refreshCollider(Collider::Impl* c);

    void addBody(Rigidbody& b);

    void claimColliders(Rigidbody::Impl* b);

    void removeBody(Rigidbody::Impl* b);

    void markDirty(Rigidbody::Impl* b);

    // --- sync before a step or a query ----------------------------------------------------
    /// `stepping` for the sync that begins a step; queries sync too, and must not change what the
    /// step does.
    void sync(bool stepping = false);

    void bind(Collider::Impl* c);

    bool roomFor(const GameObject& o) const;

    void makeStandalone(Collider::Impl* c, Record::Kind kind);

    void rebuild(Rigidbody::Impl* b);

    void readd(Rigidbody::Impl* b);

    void readd(Collider::Impl* c);

    /// Awake for a full sleep time, its own rest begun afresh.
    static void wake(Rigidbody::Impl& b);

    void followObject(Rigidbody::Impl* b, bool stepping);

    static void rest(btRigidBody& body);

    void followObject(Collider::Impl* c);

    void wakeAround(btCollisionObject* obj);

    // --- the step -------------------------------------------------------------------------
    void step(float dt);

    void writeBack();

    void gatherContacts();

    // --- queries --------------------------------------------------------------------------
    Collider* hitCollider(const btCollisionObject* obj, int childIndex) const;
};

}  // namespace cp
