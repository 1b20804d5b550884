// What the world changes in Bullet's step: rolling friction chosen per contact, a limit on the
// speed the solver may give, pile coins held out of walls, and bodies that sleep on their own.
#include "platform/physics_world.hpp"

#include <algorithm>
#include <bit>

namespace cp {

namespace {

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

}  // namespace

void LimitedWorld::solveConstraints(btContactSolverInfo& info) {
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

void LimitedWorld::internalSingleStepSimulation(btScalar dt) {
    stepTime_ = dt;
    ++stepCount_;
    btDiscreteDynamicsWorld::internalSingleStepSimulation(dt);
}

// After the narrow phase, before the islands: bodies fall asleep or wake one by one, and the
// sleeping ones stand in the islands and the solver as fixed ground until the solve is over.
void LimitedWorld::calculateSimulationIslands() {
    frozen_.clear();
    counts = {};
    if (rest.time > 0) settle();
    btDiscreteDynamicsWorld::calculateSimulationIslands();
}

// Rolling friction costs three solver rows a point. A coin wobbles on its rim against the board,
// where it earns its keep; between coins the pile's own friction stops the roll, and a coin
// lying on the board is held by its points.
void LimitedWorld::assignRollingFriction() {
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
void LimitedWorld::holdOut() {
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

Rigidbody::Impl* LimitedWorld::implOf(const btCollisionObject* o) {
    const auto* rec = static_cast<const Record*>(o->getUserPointer());
    return rec && rec->kind == Record::Kind::Body ? rec->body : nullptr;
}

bool LimitedWorld::dynamicBody(const btCollisionObject* o) {
    return !o->isStaticOrKinematicObject() && btRigidBody::upcast(o) != nullptr;
}

bool LimitedWorld::simulated(const btCollisionObject* o) {
    const Record* rec = recordOf(o);
    return rec && rec->dynamic;
}

bool LimitedWorld::movingKinematic(const btCollisionObject* o) {
    const btRigidBody* b = btRigidBody::upcast(o);
    return b && b->isKinematicObject() && b->isActive() &&
           (b->getLinearVelocity().length2() > 0 || b->getAngularVelocity().length2() > 0);
}

btVector3 LimitedWorld::up() const {
    return getGravity().length2() > 0 ? -getGravity().normalized() : btVector3(0, 1, 0);
}

// Whether the contact holds the body up at all: a sleeper that loses one may have to fall or
// tip over. Contacts beside it come and go as its neighbours tremble.
bool LimitedWorld::supports(const btPersistentManifold& m, bool bodyIsB) const {
    constexpr float kHolding = 0.1f;
    for (int i = 0; i < m.getNumContacts(); ++i) {
        const btVector3& n = m.getContactPoint(i).m_normalWorldOnB;
        if ((bodyIsB ? -n : n).dot(up_) > kHolding) return true;
    }
    return false;
}

// What a contact between a sleeping body and `other` asks of the sleeper.
bool LimitedWorld::wakes(const btPersistentManifold& m, const btRigidBody& sleeper,
                         const btCollisionObject& other, bool sleeperIsB) const {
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

void LimitedWorld::takeRestPose(Rigidbody::Impl& b, const btTransform& pose) {
    b.restPose = pose;
    b.restRotationKnown = false;
}

float LimitedWorld::turnedFromRest(Rigidbody::Impl& b, const btTransform& pose) {
    if (!b.restRotationKnown) {
        b.restRotation = b.restPose.getRotation();
        b.restRotationKnown = true;
    }
    return 2 * std::acos(std::min(1.0f, std::fabs(pose.getRotation().dot(b.restRotation))));
}

void LimitedWorld::settle() {
    constexpr float kQuietShare = 0.5f;
    up_ = up();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        if (Rigidbody::Impl* b = implOf(m_nonStaticRigidBodies[i])) {
            b->touches = 0;
            b->pushed = b->woken = b->restless = b->onRim = false;
            b->neighbours = 0;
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
            ++b->neighbours;
            if (other.isStaticOrKinematicObject() && !spansArea(m)) b->onRim = true;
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
            if (lostTouch && b->touches == 0) {
                // Nothing holds it up: ready to sleep, it would go back to sleep with its island
                // before it moved, in mid-air.
                PhysicsWorld::Impl::wake(*b);
                ++counts.woke;
                continue;
            }
            if (b->pushed || b->woken || lostTouch) {
                // Awake again, but ready to sleep with its island: Bullet marks it active if it
                // really moves. Contacts beside it come and go as a resting pile trembles, and
                // woken fully each time, a pile would never sleep.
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
            // A lone coin wobbling down onto its face turns slowly for its island's sleep, and
            // would be put to sleep tilted: it stays awake until it lies or stops turning.
            constexpr float kWobble = 1.0f;
            if (b->onRim && b->neighbours == 1 && body->getActivationState() == ACTIVE_TAG &&
                body->getAngularVelocity().length2() > kWobble * kWobble)
                body->setDeactivationTime(0);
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

}  // namespace cp
