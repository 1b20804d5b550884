// Questions asked of the world between steps: rays, sphere overlaps and a collider's bounds.
#include "platform/physics_world.hpp"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <algorithm>

namespace cp {

// Runs rays, sphere overlaps and bounds requests against Bullet and turns the objects it reports
// back into colliders. Each public query calls sync before it looks at the world; the ray and the
// overlap first check their arguments, and on bad ones warn and return nothing. Their callbacks
// filter by layer and trigger, then hand an object and a child index to colliderOf. There a body's
// index picks from its collider list, an index out of range such as -1 picks the first, and an
// empty list gives null.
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

Collider* PhysicsWorld::Impl::hitCollider(const btCollisionObject* obj, int childIndex) const {
    return colliderOf(recordOf(obj), childIndex);
}

std::optional<RaycastHit> PhysicsWorld::raycast(const Ray& ray, float maxDistance, std::uint32_t layerMask,
                                                bool hitTriggers) const {
    Vec3 dir = ray.direction.normalized();
    // Written as !(maxDistance > 0) so that NaN is refused along with zero and negative lengths.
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
            // The layer is a bit number: for layer 3, mask 8 lets the object through and mask 4
            // does not. The shift is defined only for layers 0 to 31.
            return (mask >> r->layer) & 1u;
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
            // The closest fraction starts at 1, the ray's end, and shrinks with each nearer hit.
            // An equal fraction replaces the earlier hit.
            if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            // For a compound shape Bullet passes the child's index in m_triangleIndex.
            child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            return r.m_hitFraction;
        }
    } cb;
    cb.mask = layerMask;
    cb.triggers = hitTriggers;
    // Selects the GJK cast for convex shapes in place of Bullet's default subsimplex cast.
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
    // The ray is maxDistance long because dir has unit length, so a fraction of 0.25 on a ray of 8
    // is a distance of 2.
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
            // A positive distance means the surfaces are still apart; exact touching at 0 counts
            // as overlap.
            if (cp.getDistance() > 0) return 0;
            // The probe can arrive on either side, so the collider found is on the other one, with
            // that side's child index.
            bool first = w0->getCollisionObject() != probe;
            Collider* c = impl->hitCollider(first ? w0->getCollisionObject() : w1->getCollisionObject(),
                                            first ? index0 : index1);
            // One collider can report several points; the search lists it once, in the order
            // found.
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

Bounds PhysicsWorld::colliderBounds(const Collider& c) const {
    impl_->sync();
    btVector3 lo, hi;
    Collider::Impl* ci = c.impl_;
    if (ci && ci->object) {
        ci->object->getCollisionShape()->getAabb(ci->object->getWorldTransform(), lo, hi);
    } else if (ci && ci->body && ci->body->inWorld && ci->shape) {
        // A collider within a body has its shape placed by the body's transform, then by its own
        // local one.
        ci->shape->getAabb(ci->body->body->getWorldTransform() * ci->local, lo, hi);
    } else {
        // With no placed shape to ask, a temporary one is built from the object's present scale
        // and pose, so a degenerate hull warns on each such call.
        auto shape = impl_->makeShape(c, c.gameObject().lossyScale());
        shape->getAabb(Impl::colliderPose(c), lo, hi);
    }
    return {fromBt(lo), fromBt(hi)};
}

}  // namespace cp
