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

void TouchingPairs::beginStep(std::size_t pairs) {
    if (++step_ == 0) {
        // Stamps wrapped: no slot may pass for this step's.
        for (auto& table : tables_) table.assign(table.size(), Slot{});
        step_ = 1;
    }
    std::vector<Slot>& table = tables_[step_ & 1];
    std::size_t size = 64;
    while (size < 2 * pairs) size *= 2;
    if (table.size() < size) table.assign(size, Slot{});
    seen_.clear();
}

TouchingPairs::Slot* TouchingPairs::find(std::vector<Slot>& table, std::uint32_t stamp, std::uint64_t a,
                                         std::uint64_t b, bool insert) {
    if (table.empty()) return nullptr;
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    const std::size_t mask = table.size() - 1;
    for (std::size_t i = (h ^ (h >> 29)) & mask;; i = (i + 1) & mask) {
        Slot& s = table[i];
        if (s.stamp != stamp) {
            if (!insert) return nullptr;
            s = Slot{a, b, 0, stamp, false};
            seen_.push_back(&s);
            return &s;
        }
        if (s.a == a && s.b == b) return &s;
    }
}

void TouchingPairs::see(std::uint64_t a, std::uint64_t b, float distance) {
    std::size_t before = seen_.size();
    Slot* s = find(tables_[step_ & 1], step_, a, b, true);
    s->distance = seen_.size() > before ? distance : std::min(s->distance, distance);
}

void TouchingPairs::endStep(float beginDistance, std::vector<ContactPair>& begins) {
    count_ = 0;
    begun_.clear();
    std::vector<Slot>& last = tables_[(step_ - 1) & 1];
    for (Slot* s : seen_) {
        const Slot* before = find(last, step_ - 1, s->a, s->b, false);
        const bool was = before && before->touching;
        s->touching = was || s->distance <= beginDistance;
        if (!s->touching) continue;
        ++count_;
        if (!was) begun_.emplace_back(s->a, s->b);
    }
    std::sort(begun_.begin(), begun_.end());
    for (const auto& [a, b] : begun_) begins.push_back({unpackId(a), unpackId(b)});
}

void PhysicsWorld::Impl::gatherContacts() {
    int n = dispatcher.getNumManifolds();
    touching.beginStep(static_cast<std::size_t>(n));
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
        touching.see(a, b, d);
    }
    touching.endStep(kContactBeginDistance, begins);
}

std::vector<ContactPair> PhysicsWorld::takeContactBegins() {
    std::vector<ContactPair> out;
    out.swap(impl_->begins);
    return out;
}

}  // namespace cp
