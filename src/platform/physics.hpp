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
/// object's world scale.
class Collider : public Component {
public:
    ColliderShape shape = ColliderShape::Box;
    /// Local offset of the shape from its object.
    Vec3 center;
    /// Box: full size. Cylinder: diameter in x and z, height in y (axis along local y).
    /// Sphere: diameter in x.
    Vec3 size{1, 1, 1};
    /// Convex hull points in local space.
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
class Rigidbody : public Component {
public:
    float mass = 1.0f;
    /// Continuous collision detection, for thin fast pieces such as coins.
    bool continuousCollision = false;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;

    Rigidbody() = default;
    explicit Rigidbody(float m, bool kinematic = false) : mass(m), kinematic_(kinematic) {}
    ~Rigidbody() override;

    void awake() override;
    void onDestroy() override;

    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool kinematic);
    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;
    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    /// Pushes away from `center`, strength falling off linearly to 0 at `radius`; `upwardsModifier`
    /// lowers the centre used for the direction by that many units, lifting the body.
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
    GameObject* object = nullptr;
    Collider* collider = nullptr;
    Vec3 point;
    float distance = 0;
};

struct Ray {
    Vec3 origin;
    Vec3 direction;
};

struct ContactPair {
    ObjectId a;
    ObjectId b;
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

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace cp
