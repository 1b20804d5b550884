// One fixed step: game-side moves go into Bullet, Bullet steps, poses come back.
#include "platform/physics_world.hpp"

namespace cp {

// Bodies go first, then the rebuilds they asked for, then the standalone colliders. followObject
// only marks a body dirty, so one rescaled since the last sync is rebuilt here, before Bullet
// steps.
void PhysicsWorld::Impl::sync(bool stepping) {
    if (refilterAll) {
        refilterAll = false;
        for (auto* b : bodies)
            if (b->inWorld) readd(b);
        for (auto* c : standalone) readd(c);
    }
    if (!pendingColliders.empty()) {
        std::vector<Collider::Impl*> list;
        // Swapped out first, so a collider queued during the loop lands in the member vector,
        // leaves this iteration valid and waits for the next sync.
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

// Pushes game-side moves of the object into Bullet.
void PhysicsWorld::Impl::followObject(Rigidbody::Impl* b, bool stepping) {
    GameObject& o = b->owner->gameObject();
    std::uint64_t v = o.transformVersion();
    // stepVersion changes only in a stepping sync, so a sync between steps can bring version up to
    // date without hiding the move from this test.
    const bool stayedOverStep = v == b->stepVersion;
    if (stepping) b->stepVersion = v;
    if (b->compound) {
        // A child collider moved relative to the body.
        for (auto* c : b->colliders) {
            std::uint64_t cv = c->owner->gameObject().transformVersion();
            if (cv == c->version) continue;
            c->version = cv;
            // Compared relative to the body, so a child merely carried along with it keeps its
            // local pose and causes no rebuild.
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
        // Bullet derives a kinematic body's velocity only while it is awake: left asleep by rest,
        // it would move without any speed to push with.
        if (body.getActivationState() == ISLAND_SLEEPING) body.forceActivationState(DISABLE_DEACTIVATION);
        b->motion.setWorldTransform(pose);
        body.setWorldTransform(pose);
    } else {
        // A teleport keeps the velocity.
        body.setWorldTransform(pose);
        // The kinematic branch leaves this pose behind, since Bullet takes that body's velocity
        // from the gap between the two. Here both jump together.
        body.setInterpolationWorldTransform(pose);
        body.activate(true);
    }
    world.updateSingleAabb(&body);
}

// A kinematic body that stayed put this step sleeps: an awake one wakes everything it touches at
// every step, and a pile leaning on a stopped pusher would never come to rest.
void PhysicsWorld::Impl::rest(btRigidBody& body) {
    if (body.getActivationState() == ISLAND_SLEEPING) return;
    // Asleep, the body no longer gets its velocity refreshed, so the last stroke's speed would
    // linger and act on whatever touches it.
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    // The next stroke's speed is measured from this pose.
    body.setInterpolationWorldTransform(body.getWorldTransform());
    // Forced, because setActivationState leaves a body in DISABLE_DEACTIVATION unchanged.
    body.forceActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::Impl::followObject(Collider::Impl* c) {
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
void PhysicsWorld::Impl::wakeAround(btCollisionObject* obj) {
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (!o->isStaticOrKinematicObject()) o->activate(true);
            return true;
        }
    } waker;
    btVector3 lo, hi;
    obj->getCollisionShape()->getAabb(obj->getWorldTransform(), lo, hi);
    // Widens the box on every side: an extent from 0 to 1 is tested as -0.05 to 1.05, which also
    // reaches bodies resting a small gap away.
    btVector3 slack(0.05f, 0.05f, 0.05f);
    broadphase.aabbTest(lo - slack, hi + slack, waker);
}

void PhysicsWorld::Impl::step(float dt) {
    sync(true);
    solver.resetCounts();
    // The world raises its count as the step begins, so the solver needs the number this step is
    // about to get.
    solver.step = world.steps() + 1;
    // The elapsed time equals the fixed step, so Bullet runs exactly one substep and carries no
    // remainder over.
    world.stepSimulation(dt, 1, dt);
    writeBack();
    gatherContacts();
}

void PhysicsWorld::Impl::writeBack() {
    for (auto* b : bodies) {
        if (!b->inWorld || !b->record.dynamic || !b->body->isActive()) continue;
        const btTransform& t = b->body->getWorldTransform();
        GameObject& o = b->owner->gameObject();
        o.setPosition(fromBt(t.getOrigin()));
        o.setRotation(fromBt(t.getRotation()));
        // Without this the next sync would take the pose written here for a teleport and activate
        // the body, step after step, and nothing would stay asleep.
        b->version = o.transformVersion();
    }
}

void PhysicsWorld::step(float dt) {
    // Written as a negation to catch NaN too: NaN > 0 is false, so the step is skipped.
    if (!(dt > 0) || !std::isfinite(dt)) {
        impl_->warn("Physics step of " + std::to_string(dt) + " s skipped: it must be positive");
        return;
    }
    impl_->step(dt);
}

PhysicsWorld::Stats PhysicsWorld::stats() const {
    Stats s;
    for (auto* b : impl_->bodies) {
        if (!b->inWorld) continue;
        ++s.bodies;
        if (b->record.dynamic && b->body->isActive()) ++s.awakeBodies;
    }
    s.contactPairs = impl_->touching.count();
    const ContactSolver::RowCounts& rows = impl_->solver.rowCounts();
    s.contactRows = rows.contact;
    s.frictionRows = rows.friction;
    s.rollingRows = rows.rolling;
    // Cleared when the world builds a step's islands, so these cover the last step only.
    s.fellAsleep = impl_->world.counts.fellAsleep;
    s.woke = impl_->world.counts.woke;
    return s;
}

}  // namespace cp
