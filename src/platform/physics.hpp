#pragma once
// Rigid-body physics as the game sees it: colliders and bodies are components; the scene's
// PhysicsWorld steps them on fixed game-time steps and reports contact-begin events after each step.
// The Bullet world behind it is private to physics.cpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/math.hpp"
#include "platform/scene.hpp"

namespace cp {

class Rigidbody;
class PhysicsWorld;

/// How two touching surfaces combine a property. When the two modes differ, the one later in this
/// list wins (Average < Minimum < Multiply < Maximum).
enum class CombineMode { Average, Minimum, Multiply, Maximum };

struct PhysicsMaterial {
    float dynamicFriction = 0.6f;
    /// Kept with the material; Bullet has a single friction coefficient, so contacts use the dynamic one.
    float staticFriction = 0.6f;
    float bounciness = 0.0f;
    CombineMode frictionCombine = CombineMode::Average;
    CombineMode bounceCombine = CombineMode::Average;
};

/// The value two surfaces use together.
float combine(float a, CombineMode ma, float b, CombineMode mb);

enum class ColliderShape { Box, Cylinder, Sphere, ConvexHull };

/// A collision shape on an object. A collider whose object (or an ancestor) has a Rigidbody is part of
/// that body; otherwise it is static and follows its object's transform. Shapes scale with the
/// object's world scale. The shape fields are read when the collider joins the world; after changing
/// them on a live collider call `scene().physics().refresh(collider)`. Colliders take part while their
/// object is active in the hierarchy; the `enabled` flag is not watched.
class Collider : public Component {
  public:
    ColliderShape shape = ColliderShape::Box;
    /// Local offset of the shape from its object.
    Vec3 center;
    /// Box: full size. Cylinder: diameter in x (z is not used: cylinders are round), height in y
    /// (axis along local y). Sphere: diameter in x. Convex hull: not used.
    Vec3 size{1, 1, 1};
    /// Convex hull points in local space (at least four that span a volume).
    std::vector<Vec3> points;

    Collider() = default;
    Collider(ColliderShape s, Vec3 sz, bool trigger = false) : shape(s), size(sz), trigger_(trigger) {}
    ~Collider() override;

    void awake() override;
    void onDestroy() override;
    void onEnable() override;
    void onDisable() override;

    bool isTrigger() const { return trigger_; }
    /// A trigger neither stops bodies nor reports contacts.
    void setTrigger(bool trigger);
    const PhysicsMaterial& material() const { return material_; }
    void setMaterial(const PhysicsMaterial& m);
    /// World axis-aligned bounds of the shape.
    Bounds bounds() const;
    Rigidbody* attachedRigidbody() const;

    /// Engine-private state, owned by the physics world.
    struct Impl;
    Impl* impl() const { return impl_; }

  private:
    friend class PhysicsWorld;
    bool trigger_ = false;
    PhysicsMaterial material_;
    Impl* impl_ = nullptr;
};

enum class ForceMode {
    /// A force applied over the physics step, scaled by mass.
    Force,
    /// A direct change of velocity, independent of mass.
    VelocityChange,
};

/// A simulated or kinematic body. A kinematic body is moved by setting its object's world position and
/// rotation; the world gives it the matching velocity so it shoves and drags what it touches.
/// The body's centre of mass is its object's origin. Fields are read when the body joins the world;
/// after changing them on a live body call `scene().physics().refresh(body)`.
class Rigidbody : public Component {
  public:
    float mass = 1.0f;
    /// Continuous collision detection, for thin fast pieces such as coins. It needs a body made of one
    /// collider on the body's own object with no offset (a compound body falls back to discrete).
    bool continuousCollision = false;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;

    Rigidbody() = default;
    explicit Rigidbody(float m, bool kinematic = false) : mass(m), kinematic_(kinematic) {}
    ~Rigidbody() override;

    void awake() override;
    void onDestroy() override;
    void onEnable() override;
    void onDisable() override;

    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool kinematic);
    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;
    /// Force: a force over the coming physics step (impulse = force × step). VelocityChange: at once.
    /// Kinematic bodies ignore pushes.
    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    /// Pushes away from `center`, strength falling off linearly with the distance from `center` to the
    /// body's centre of mass, to 0 at `radius` and beyond; `upwardsModifier` lowers the centre used for
    /// the direction by that many units, lifting the body.
    void addExplosionForce(float power, Vec3 center, float radius, float upwardsModifier,
                           ForceMode mode = ForceMode::Force);
    bool isSleeping() const;

    struct Impl;
    Impl* impl() const { return impl_; }

  private:
    friend class PhysicsWorld;
    bool kinematic_ = false;
    Impl* impl_ = nullptr;
};

struct RaycastHit {
    /// The object of the collider that was hit.
    GameObject* object = nullptr;
    Collider* collider = nullptr;
    Vec3 point;
    float distance = 0;
};

struct Ray {
    Vec3 origin;
    Vec3 direction;
};

/// Two objects that began to touch: the objects of the bodies, or of static colliders.
struct ContactPair {
    ObjectId a;
    ObjectId b;
};

/// Solver, sleeping and shape settings of a world. The defaults are the ones measured for the board.
/// Bullet keeps the sleep time and the contact callback in globals: one world at a time.
struct PhysicsSettings {
    int solverIterations = 10;
    /// Contact and friction rows between moving bodies are solved four at a time (SSE2), after the
    /// rows against static and kinematic colliders; off, the rows go one by one in Bullet's order,
    /// to Bullet's result.
    bool fourRowsAtOnce = true;
    /// ...once a solve has this many contact rows: below it the grouping costs more than it saves.
    int groupFromRows = 1500;
    /// Shapes keep a rounded skin for stable contacts: this fraction of their smallest half size,
    /// at most `maxMargin`.
    float marginFraction = 0.2f;
    float maxMargin = 0.04f;
    /// Continuous collision starts when a body moves more than this fraction of its smallest half
    /// size in one step, sweeping a sphere of `ccdSweptFraction` of that half size.
    float ccdMotionFraction = 1.0f;
    float ccdSweptFraction = 0.8f;
    /// A body sleeps after `sleepTime` seconds below both speeds, with the whole of its island. A pile
    /// a few coins deep always holds a coin or two rocking on its rim faster than 1 rad/s: with that
    /// limit the island never slept, and the pile trembled on at 2 cm/s long after the pusher stopped.
    /// Coins squeezed into one another deep in a pile jump past the speeds now and then, a second
    /// or two apart: over a 2 s time a deep pile's island slept in only half the piles; shorter
    /// than 1.5 s, coins sleep before a push-out between them is done.
    float sleepLinearSpeed = 0.8f;
    float sleepAngularSpeed = 2.5f;
    float sleepTime = 1.5f;
    /// Resistance to rolling and spinning on every contact, in board units: it stops coins that
    /// would otherwise wobble on their rim for a long time.
    float rollingFriction = 0.005f;
    /// Depth a contact may keep without the solver pushing it out; it is still held there. The
    /// push-out is speed that outlasts the step: pushing out the last millimetres of every contact
    /// in a deep pile keeps it trembling.
    float contactSlop = 0.003f;
    /// The share of a contact's depth (beyond the slop) the solver pushes out in one step.
    float contactRecovery = 0.15f;
    /// Friction along two directions of the contact plane, fixed by its normal, instead of
    /// Bullet's one along the sliding: flatter piles of a few hundred coins, but a deep pile
    /// trembles more, and every point has one more row to solve.
    bool twoFrictionDirections = false;
    /// The contact solver may slow a body but never speed it up beyond this (m/s; 0: no limit). A
    /// coin squeezed between the pusher and the board would otherwise shoot off the board.
    float maxContactSpeed = 4.0f;
    /// Whether depth between two moving bodies goes to Bullet's split push-out pass (which moves
    /// them along the contact normal only) rather than the velocity solve with their friction. With
    /// the split pass a pile of coins creeps as the coins pushed out over tilted neighbours slide.
    bool splitBetweenBodies = false;
    /// Without splitBetweenBodies, a body's contacts still go to the split pass for this many steps
    /// after it is added: bodies placed inside one another (coins dropped together) come apart there,
    /// where the velocity solve would throw them apart.
    int newcomerSteps = 25;
    /// A body already this deep in a static or kinematic collider is not moved further in by the
    /// solver: a pile shoved against a wall or lying on the pusher presses its outer coins through.
    float maxFixedDepth = 0.05f;
    /// A body also sleeps on its own while others move, once it has stayed within `restDistance`
    /// and `restAngle` (radians) of one pose for `restTime` seconds, below both rest speeds,
    /// touching something, no moving kinematic body and no body still on the move (`restTime` 0:
    /// only whole islands sleep, and never while one touches a moving kinematic body). The pose,
    /// not the speed, decides: a coin deep in a pile trembles at a few centimetres a second without
    /// going anywhere. A sleeping body is fixed ground for the others. It wakes when a moving
    /// kinematic body touches it; when a body moves against it from the side or below faster than
    /// `wakeSpeed`, from anywhere faster than three times that, presses into it from the side or
    /// below deeper than `wakeDepth` or harder than `wakeWeights` times its own weight; or when it
    /// loses a contact that held it up.
    float restDistance = 0.02f;
    float restAngle = 0.02f;
    float restLinearSpeed = 0.3f;
    float restAngularSpeed = 0.3f;
    float restTime = 2.0f;
    float wakeSpeed = 0.15f;
    float wakeDepth = 0.02f;
    float wakeWeights = 4.0f;
};

inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
/// The layer that picking rays ignore.
inline constexpr int kIgnoreRaycastLayer = 2;

class PhysicsWorld {
  public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld();

    Vec3 gravity() const;
    void setGravity(Vec3 g);

    const PhysicsSettings& settings() const;
    /// Applies to every body and shape from the next step on.
    void setSettings(const PhysicsSettings& s);

    void ignoreLayerCollision(int a, int b, bool ignore = true);
    bool layersCollide(int a, int b) const;

    /// First solid collider along the ray; layers outside the mask are passed through, triggers
    /// only when asked.
    std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance,
                                      std::uint32_t layerMask = kAllLayers & ~(1u << kIgnoreRaycastLayer),
                                      bool hitTriggers = false) const;
    /// Every collider whose shape overlaps the sphere.
    std::vector<Collider*> overlapSphere(Vec3 center, float radius, std::uint32_t layerMask = kAllLayers,
                                         bool includeTriggers = false) const;

    /// One fixed step: syncs moved objects, simulates, writes poses back, gathers contact begins.
    void step(float dt);
    /// Contact-begin events of the last step, one per newly touching pair of objects.
    std::vector<ContactPair> takeContactBegins();

    struct Stats {
        int bodies = 0;
        int awakeBodies = 0;
        int contactPairs = 0;
        /// Solver rows of the last step: one per contact point, its friction, its rolling friction.
        int contactRows = 0;
        int frictionRows = 0;
        int rollingRows = 0;
        /// Bodies that fell asleep on their own in the last step, and sleepers it woke.
        int fellAsleep = 0;
        int woke = 0;
    };
    Stats stats() const;

    // Used by Collider and Rigidbody.
    void add(Collider& c);
    void remove(Collider& c);
    void add(Rigidbody& b);
    void remove(Rigidbody& b);
    void layerChanged(GameObject& o);
    void refresh(Collider& c);
    void refresh(Rigidbody& b);
    Bounds colliderBounds(const Collider& c) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

/// Corner points of a coin-like prism for a ConvexHull collider: a `sides`-gon of the given diameter
/// and thickness, axis along local y.
std::vector<Vec3> coinHullPoints(float diameter, float thickness, int sides);

/// Adds the collider coin-like pieces use (thin cylinders, axis along local y): the shape the board's
/// physics is tuned for. It turns on `continuousCollision` of a Rigidbody already on the object; a
/// body added later needs it set.
Collider& addCoinCollider(GameObject& object, float diameter, float thickness);

}  // namespace cp
