// The physics world's bookkeeping: colliders and bodies join, leave and are rebuilt, and each
// knows its place in the world's lists.
#include "platform/physics_world.hpp"

#include <algorithm>

#include "platform/assert.hpp"

namespace cp {

namespace {

// Takes `item` out of a list that each item knows its place in, moving the last item into the gap.
template <typename T>
void swapRemove(std::vector<T*>& list, T* item, std::size_t T::*index) {
    // Constant time, at the cost of the list's order: removing B from A, B, C, D leaves A, D, C,
    // with D's index now 1. If the item is itself the last, it is written over itself and popped.
    const std::size_t at = item->*index;
    CP_ASSERT(at < list.size() && list[at] == item, "a physics list lost track of an item's place");
    list[at] = list.back();
    list[at]->*index = at;
    list.pop_back();
}

// Takes `item` out of a list it is in exactly once.
template <typename T>
void eraseOnce(std::vector<T*>& list, T* item) {
    [[maybe_unused]] const std::size_t erased = std::erase(list, item);
    CP_ASSERT(erased == 1, "a physics list held an item other than once");
}

}  // namespace

PhysicsWorld::Impl::Impl(Scene& s) : scene(s) {
    coinAlgorithms.install(dispatcher, config);
    std::fill(std::begin(matrix), std::end(matrix), 0xFFFFFFFFu);
    // The filter points at the matrix itself, so later changes by ignoreLayerCollision reach it
    // without a copy.
    filter.matrix = matrix;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(btVector3(0, -9.81f, 0));
    // Only awake bodies move by themselves; moved static colliders update their own bounds.
    world.setForceUpdateAllAabbs(false);
    // Bullet calls this global hook only for objects flagged CF_CUSTOM_MATERIAL_CALLBACK, which is
    // why makeStandalone and rebuild both set that flag.
    gContactAddedCallback = &contactAdded;
    applySettings();
}

PhysicsWorld::Impl::~Impl() {
    // The scene ends its components first, so normally nothing is left here.
    for (auto* b : bodies)
        if (b->inWorld) world.removeRigidBody(b->body.get());
    // The Bullet world holds plain pointers, so objects and bodies leave it before the records
    // that own them are deleted.
    for (auto* c : standalone) world.removeCollisionObject(c->object.get());
    for (auto* b : bodies) {
        // Clearing the owner's pointer keeps a component that outlives the world from calling back
        // into it in its destructor.
        b->owner->impl_ = nullptr;
        delete b;
    }
    for (auto* c : allColliders) {
        c->owner->impl_ = nullptr;
        delete c;
    }
}

// Pushes the world-wide settings into Bullet and the solver, with negative values raised to 0.
// Shape margins, sleep speeds and continuous collision are not covered here; they take effect as
// shapes and bodies are rebuilt, which setSettings arranges.
void PhysicsWorld::Impl::applySettings() {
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
    // Takes the clamped value from the world, so both work with the same depth.
    solver.fixedDepth = world.maxFixedDepth;
    solver.splitBetweenBodies = settings.splitBetweenBodies;
    solver.newcomerSteps = std::max(0, settings.newcomerSteps);
    solver.fourRowsAtOnce = settings.fourRowsAtOnce;
    solver.groupFromRows = std::max(0, settings.groupFromRows);
    auto positive = [](float v) { return std::max(0.0f, v); };
    world.rest = {positive(settings.restDistance),    positive(settings.restAngle),
                  positive(settings.restLinearSpeed), positive(settings.restAngularSpeed),
                  positive(settings.restTime),        positive(settings.wakeSpeed),
                  positive(settings.wakeDepth),       positive(settings.wakeWeights)};
}

// The layer serves as a row and bit number in the 32 by 32 matrix, so a value outside it must
// never reach a record.
int PhysicsWorld::Impl::checkedLayer(const GameObject& o) const {
    int layer = o.layer();
    if (layer >= 0 && layer < 32) return layer;
    warn("Object \"" + o.name() + "\" has layer " + std::to_string(layer) +
         ", outside 0 to 31; physics uses layer 0");
    return 0;
}

// Only registers the collider; its shape is made later, when it is bound. An inactive one stays
// registered but unqueued until refreshCollider finds it active. The record is owned here and
// freed by removeCollider or the world's destructor.
void PhysicsWorld::Impl::addCollider(Collider& c) {
    auto* impl = new Collider::Impl;
    impl->world = this;
    impl->owner = &c;
    impl->allIndex = allColliders.size();
    allColliders.push_back(impl);
    c.impl_ = impl;
    impl->active = c.gameObject().activeInHierarchy();
    if (impl->active) queue(impl);
}

void PhysicsWorld::Impl::removeCollider(Collider::Impl* c) {
    unbind(c);
    swapRemove(allColliders, c, &Collider::Impl::allIndex);
    c->owner->impl_ = nullptr;
    delete c;
}

void PhysicsWorld::Impl::queue(Collider::Impl* c) {
    // The flag keeps a collider in the queue at most once, which eraseOnce relies on in unbind.
    if (c->pending) return;
    c->pending = true;
    pendingColliders.push_back(c);
}

// Takes the collider out of whatever it is part of; it stays registered.
void PhysicsWorld::Impl::unbind(Collider::Impl* c) {
    if (c->pending) {
        eraseOnce(pendingColliders, c);
        c->pending = false;
    }
    if (c->body) {
        // The body stops referring to the shape before the shape goes.
        markDirty(c->body);
        eraseOnce(c->body->colliders, c);
        c->body = nullptr;
    }
    if (c->object) {
        world.removeCollisionObject(c->object.get());
        swapRemove(standalone, c, &Collider::Impl::standaloneIndex);
        c->object.reset();
    }
    // Released last, since the body or the collision object above was still pointing at it.
    c->shape.reset();
}

// The way to apply nearly any change to a live collider: it drops its old place and, if its object
// is active, queues to find a new one. Calling it repeatedly before the next binding queues it
// just once.
void PhysicsWorld::Impl::refreshCollider(Collider::Impl* c) {
    unbind(c);
    c->active = c->owner->gameObject().activeInHierarchy();
    if (c->active) queue(c);
}

void PhysicsWorld::Impl::addBody(Rigidbody& b) {
    auto* impl = new Rigidbody::Impl;
    impl->world = this;
    impl->owner = &b;
    // The body starts without shape or motion state, and this mass is provisional: rebuild checks
    // it and sets the real one before the body enters the world.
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
void PhysicsWorld::Impl::claimColliders(Rigidbody::Impl* b) {
    // A collider held by a body further up may now have this one nearer, so it is released and
    // bound afresh. Queued ones are skipped, as they will look for their body anyway.
    for (Collider* c : b->owner->gameObject().getComponentsInChildren<Collider>())
        if (c->impl_ && c->impl_->active && !c->impl_->pending && c->impl_->body != b)
            refreshCollider(c->impl_);
}

void PhysicsWorld::Impl::removeBody(Rigidbody::Impl* b) {
    if (b->inWorld) world.removeRigidBody(b->body.get());
    b->inWorld = false;
    // Copied because the list is cleared and its owner deleted before the orphans are queued again
    // at the end.
    std::vector<Collider::Impl*> orphans = b->colliders;
    for (auto* c : orphans) {
        c->body = nullptr;
        c->shape.reset();
    }
    b->colliders.clear();
    // Otherwise dirtyBodies would keep a pointer to the deleted record.
    if (b->dirty) eraseOnce(dirtyBodies, b);
    swapRemove(bodies, b, &Rigidbody::Impl::listIndex);
    b->owner->impl_ = nullptr;
    delete b;
    // They fall to an ancestor's body or become static, unless they go too.
    for (auto* c : orphans) queue(c);
}

// The body leaves the simulation at once but is rebuilt later, so several changes in a row cost
// one rebuild. Being out of the world also makes it fit for rebuild, which ends by adding it.
void PhysicsWorld::Impl::markDirty(Rigidbody::Impl* b) {
    if (b->inWorld) {
        world.removeRigidBody(b->body.get());
        b->inWorld = false;
    }
    if (!b->dirty) {
        b->dirty = true;
        dirtyBodies.push_back(b);
    }
}

void PhysicsWorld::Impl::bind(Collider::Impl* c) {
    if (!c->active) return;
    Collider& col = *c->owner;
    // Tested before the search for a body, so a trigger stands alone even on an object with a
    // Rigidbody.
    if (col.isTrigger()) {
        makeStandalone(c, Record::Kind::Trigger);
        return;
    }
    Rigidbody* rb = col.attachedRigidbody();
    if (!rb) {
        makeStandalone(c, Record::Kind::Static);
        return;
    }
    // Making the collider static in the meantime would leave it fixed in place under a body that
    // is about to move, so it waits in the queue for another try.
    if (!rb->impl_ || !rb->impl_->active) {
        // Its body has not joined yet.
        queue(c);
        return;
    }
    c->body = rb->impl_;
    c->body->colliders.push_back(c);
    // The body's shape and inertia must now take in this collider, which rebuild does.
    markDirty(c->body);
}

// The broadphase has a fixed number of proxies.
bool PhysicsWorld::Impl::roomFor(const GameObject& o) const {
    // Keeps one handle in reserve: were the limit 100, an item would be let in with 98 handles in
    // use and refused with 99.
    if (broadphase.getNumHandles() + 1 < kMaxProxies) return true;
    warn("Physics is full (" + std::to_string(kMaxProxies) + " colliders and bodies); \"" + o.name() +
         "\" does not collide");
    return false;
}

void PhysicsWorld::Impl::makeStandalone(Collider::Impl* c, Record::Kind kind) {
    GameObject& o = c->owner->gameObject();
    // When full, the collider stays registered with neither shape nor object, so code that re-adds
    // or removes it has to test c->object.
    if (!roomFor(o)) return;
    c->scale = o.lossyScale();
    c->version = o.transformVersion();
    c->shape = makeShape(*c->owner, c->scale);
    c->object = std::make_unique<btCollisionObject>();
    c->object->setCollisionShape(c->shape.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    // Bullet still detects overlaps with such an object but does not push anything apart.
    if (kind == Record::Kind::Trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c->object->setCollisionFlags(flags);
    c->object->setWorldTransform(colliderPose(*c->owner));
    c->object->forceActivationState(ISLAND_SLEEPING);
    // Filled in before the object joins the world, so pairs formed from then on find the right
    // layer and kind. Bullet keeps a pointer to it, which holds because the heap-allocated Impl
    // never moves.
    c->record = Record{kind, false, checkedLayer(o), o.id(), nullptr, c};
    c->object->setUserPointer(&c->record);
    c->standaloneIndex = standalone.size();
    standalone.push_back(c);
    world.addCollisionObject(c->object.get(), kGroup, kMask);
    // Bodies asleep nearby may now touch or overlap the new collider and have to react. A trigger
    // pushes nothing, so it wakes nobody.
    if (kind == Record::Kind::Static) wakeAround(c->object.get());
}

// Builds the Bullet body anew from its component and bound colliders, then adds it to the world.
// The body must be out of the world on entry, as markDirty leaves it. An inactive body is left
// out; onEnable marks it dirty again.
void PhysicsWorld::Impl::rebuild(Rigidbody::Impl* b) {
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
        // Pose of the collider relative to the body: with no rotation, a body at x = 5 and a
        // collider at x = 7 give a local x of 2.
        c->local = inverse * colliderPose(*c->owner);
        c->version = c->owner->gameObject().transformVersion();
    }
    // A lone collider without offset is used directly rather than wrapped in a compound. That
    // keeps the shape convex, which continuous collision below requires, and setting the exact
    // identity drops rounding left by the inverse.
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
    // NaN fails the first test and infinity the second. Zero must not pass either, since Bullet
    // takes a mass of 0 to mean a body that cannot be moved.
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
    // setMassProps changes the static flag by itself, so the flags are written after it to have
    // the last word.
    body.setCollisionFlags(flags);
    body.updateInertiaTensor();
    body.setDamping(std::clamp(rb.linearDamping, 0.0f, 1.0f), std::clamp(rb.angularDamping, 0.0f, 1.0f));
    body.setSleepingThresholds(settings.sleepLinearSpeed, settings.sleepAngularSpeed);

    // The same btRigidBody is reused across rebuilds, so values from an earlier shape are cleared
    // first; a threshold of 0 turns continuous collision off.
    body.setCcdMotionThreshold(0);
    body.setCcdSweptSphereRadius(0);
    if (rb.continuousCollision && shape->isConvex()) {
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 half = (hi - lo) * 0.5f;
        // A shape with extents 2 by 0.2 by 2 has a smallest half size of 0.1, so the default
        // fractions start sweeping beyond 0.1 of movement per step, with a sphere of radius 0.08.
        float smallest = std::min({half.x(), half.y(), half.z()});
        body.setCcdMotionThreshold(settings.ccdMotionFraction * smallest);
        body.setCcdSweptSphereRadius(settings.ccdSweptFraction * smallest);
    }

    body.setWorldTransform(pose);
    // Bullet works out a kinematic body's velocity from the change between this pose and the
    // current one, so an outdated pose here would show up as a false burst of speed.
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
        // Bullet skips the motion state of a sleeping kinematic body, so one allowed to sleep
        // would stop following its object.
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        wake(*b);
    }
}

// Lighter than markDirty: shape, mass and velocity stay, while broadphase pairs and contact points
// are made anew with the current layer and material. The body must already be in the world, which
// callers check.
void PhysicsWorld::Impl::readd(Rigidbody::Impl* b) {
    btRigidBody* body = b->body.get();
    world.removeRigidBody(body);
    b->record.layer = checkedLayer(b->owner->gameObject());
    world.addRigidBody(body, kGroup, kMask);
    if (body->isKinematicObject()) {
        body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // Its contacts start afresh and what held it up may be gone: a sleeper merely allowed to
        // wake would go straight back to sleep with its island, in mid-air.
        wake(*b);
    }
}

void PhysicsWorld::Impl::wake(Rigidbody::Impl& b) {
    // Forced, because a body that was kinematic until now is in DISABLE_DEACTIVATION, a state the
    // plain setter would not change.
    b.body->forceActivationState(ACTIVE_TAG);
    b.body->setDeactivationTime(0);
    b.restTime = 0;
    // Rest is measured afresh from the present pose, so the body has to hold still for the full
    // rest time before it can sleep on its own.
    b.restPose = b.body->getWorldTransform();
    b.restRotationKnown = false;
}

// For standalone colliders only: c->object must exist. There is no activation state to restore, as
// these are never simulated as moving bodies.
void PhysicsWorld::Impl::readd(Collider::Impl* c) {
    world.removeCollisionObject(c->object.get());
    c->record.layer = checkedLayer(c->owner->gameObject());
    world.addCollisionObject(c->object.get(), kGroup, kMask);
}

}  // namespace cp
