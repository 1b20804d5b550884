/*
 * Passes calls on colliders, bodies and the world on to the records that PhysicsWorld::Impl keeps.
 * A component has such a record from add() until its removal, and methods that need it test impl_
 * first, so early or late calls do nothing or return a neutral value. Changes of shape, kind or
 * activity go through refreshCollider or markDirty, which take the item out of the simulation and
 * queue it to be built again. Velocities and forces go straight to the Bullet body and wake it.
 */
#include "platform/physics_world.hpp"

#include <algorithm>

namespace cp {

// Taking the larger mode relies on the declaration order of CombineMode. Values 0.2 (Average) and
// 0.6 (Minimum) give 0.2; with Multiply in place of Minimum they give 0.12.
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
// Collider

Collider::~Collider() {
    // Catches a collider destroyed without onDestroy. removeCollider clears impl_, so whichever of
    // the two runs second finds nothing to do.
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
    // Being a trigger decides whether a collider joins a body or stands alone, so a real change
    // has to go through binding again.
    if (trigger == trigger_) return;
    trigger_ = trigger;
    if (impl_) impl_->world->refreshCollider(impl_);
}

void Collider::setMaterial(const PhysicsMaterial& m) {
    material_ = m;
    // Existing contact points keep the values they were made with; start them afresh.
    if (!impl_) return;
    // Contacts belong to the whole body, so a bound collider re-adds its body. One that is still
    // queued, or whose body is out of the world, has no contacts to renew.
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
    // Mass, collision flags and motion state all differ between the two kinds, and rebuild sets
    // them together.
    impl_->world->markDirty(impl_);
}

Vec3 Rigidbody::velocity() const {
    return impl_ ? fromBt(impl_->body->getLinearVelocity()) : Vec3{};
}

void Rigidbody::setVelocity(Vec3 v) {
    if (!impl_ || kinematic_ || !finite(v)) return;
    impl_->body->setLinearVelocity(toBt(v));
    // Setting a velocity does not wake a sleeping Bullet body, so without this the new speed would
    // have no effect.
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
        // Mass plays no part here: (0, 2, 0) adds 2 to the upward speed of a light and a heavy
        // body alike.
        body.setLinearVelocity(body.getLinearVelocity() + toBt(force));
    }
    body.activate(true);
}

void Rigidbody::addExplosionForce(float power, Vec3 center, float radius, float upwardsModifier,
                                  ForceMode mode) {
    // Written as !(radius > 0) so that NaN is turned away along with zero, which would divide by
    // zero below. A power that is not finite is stopped by the check in addForce.
    if (!impl_ || kinematic_ || !(radius > 0) || !finite(center)) return;
    Vec3 com = gameObject().position();
    float d = distance(com, center);
    if (d > radius) return;
    // Power 10 with radius 4 gives 7.5 at distance 1 and 0 at distance 4.
    float strength = power * (1 - d / radius);
    Vec3 dir = (com - (center - Vec3{0, upwardsModifier, 0})).normalized();
    // With the body exactly at the lowered centre there is no direction to push in, so it goes
    // straight up.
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
    // Bullet's world hands new gravity only to bodies that are awake, so sleepers receive it here
    // and are woken to respond. Bodies outside the world get it when they are added.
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
    // Works on a copy, because refreshCollider takes each collider out of impl_->standalone during
    // the loop. markDirty leaves the bodies list alone, so the loop above needs none.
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
        // The matrix stays symmetric: ignoring 3 and 5 clears bit 5 of row 3 and bit 3 of row 5.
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

// The layer is copied into a record when an item joins the world, so a change needs a re-add.
// Colliders that are part of a body have no object of their own and go by the body's layer.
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

}  // namespace cp
