// Contact points get their materials as Bullet makes them; after each step the pairs that began
// to touch become the step's contact-begin events.
#include "platform/physics_world.hpp"

#include <algorithm>

namespace cp {

namespace {

// A pair begins to touch when a manifold point comes within this distance, and stays touching while it
// keeps any manifold point (Bullet drops points beyond its breaking threshold, about 0.01 for coins).
// Points on resting bodies hover around zero, so one threshold at zero flickers.
constexpr float kContactBeginDistance = 0.005f;

const PhysicsMaterial kDefaultMaterial{};

const PhysicsMaterial& materialOf(const btCollisionObject* obj, int childIndex) {
    Collider* c = colliderOf(recordOf(obj), childIndex);
    return c ? c->material() : kDefaultMaterial;
}

}  // namespace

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

void PhysicsWorld::Impl::gatherContacts() {
    scratch.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        if (points == 0) continue;
        const Record* r0 = recordOf(m->getBody0());
        const Record* r1 = recordOf(m->getBody1());
        if (!r0 || !r1 || r0->kind == Record::Kind::Trigger || r1->kind == Record::Kind::Trigger) continue;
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

std::vector<ContactPair> PhysicsWorld::takeContactBegins() {
    std::vector<ContactPair> out;
    out.swap(impl_->begins);
    return out;
}

}  // namespace cp
