// Collision shapes from colliders: sizes scaled with their object, a rounded skin, and the coin shape.
#include "platform/physics_world.hpp"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <LinearMath/btConvexHullComputer.h>
#include <algorithm>
#include "platform/physics_coin_shape.hpp"

namespace cp {

// Builds Bullet shapes from a collider's size, points and scale, and gives the pose to place them
// at. makeShape picks the shape by kind and passes point clouds to makeHull, which falls back to a
// box when the points span no volume. Boxes, cylinders and hulls take their skin from marginFor, a
// fraction of the smallest half extent held between 0 and maxMargin, so thin shapes get a thin
// skin. The coin helpers make a ring of hull points or attach a cylinder collider.
float PhysicsWorld::Impl::marginFor(float smallestHalf) const {
    return std::clamp(settings.marginFraction * smallestHalf, 0.0f, settings.maxMargin);
}

std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::makeShape(const Collider& c, Vec3 scale) const {
    // Mirrored objects have negative scales; only the magnitude matters for size. A box side of 2
    // at scale -0.5 gets a half size of 0.5.
    Vec3 s{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    constexpr float kTiny = 1e-4f;
    switch (c.shape) {
        case ColliderShape::Box: {
            btVector3 half(std::max(std::fabs(c.size.x) * s.x * 0.5f, kTiny),
                           std::max(std::fabs(c.size.y) * s.y * 0.5f, kTiny),
                           std::max(std::fabs(c.size.z) * s.z * 0.5f, kTiny));
            auto box = std::make_unique<btBoxShape>(half);
            // Bullet keeps the outer size when the skin changes.
            box->setMargin(marginFor(std::min({half.x(), half.y(), half.z()})));
            return box;
        }
        case ColliderShape::Cylinder: {
            // Only size.x sets the radius, and the larger of the x and z scales applies, so the
            // cylinder stays round under uneven scaling. Its axis is y.
            float r = std::max(std::fabs(c.size.x) * std::max(s.x, s.z) * 0.5f, kTiny);
            float h = std::max(std::fabs(c.size.y) * s.y * 0.5f, kTiny);
            auto cyl = std::make_unique<CoinShape>(btVector3(r, h, r));
            cyl->setMargin(marginFor(std::min(r, h)));
            return cyl;
        }
        case ColliderShape::Sphere: {
            float r = std::max(std::fabs(c.size.x) * std::max({s.x, s.y, s.z}) * 0.5f, kTiny);
            return std::make_unique<btSphereShape>(r);
        }
        case ColliderShape::ConvexHull:
            return makeHull(c, s);
    }
    // Reached only when c.shape holds none of the listed kinds; the caller still gets a valid
    // shape.
    return std::make_unique<btSphereShape>(kTiny);
}

std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::makeHull(const Collider& c, Vec3 s) const {
    std::vector<float> coords;
    coords.reserve(c.points.size() * 3);
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (Vec3 p : c.points) {
        Vec3 q = scaled(p, s);
        // One NaN or infinite point would spoil the bounds and the hull, so it is left out and
        // does not count towards the four needed.
        if (!finite(q)) continue;
        coords.insert(coords.end(), {q.x, q.y, q.z});
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
    int count = static_cast<int>(coords.size() / 3);
    // Without points lo and hi still hold their inverted start values, so the extent is set to
    // zero.
    Vec3 extent = count > 0 ? hi - lo : Vec3{};
    float smallest = std::min({extent.x, extent.y, extent.z}) * 0.5f;
    btConvexHullComputer hull;
    // Negative means no hull: it stays so when compute is skipped, and compute itself returns a
    // negative value on failure.
    btScalar shrunk = -1;
    if (count >= 4 && smallest > 1e-5f) {
        // The skin lies outside the hull, so the hull is pulled in by it first.
        shrunk = hull.compute(coords.data(), 3 * sizeof(float), count, marginFor(smallest), 0.5f);
    }
    if (shrunk < 0 || hull.vertices.size() < 4) {
        warn("Convex hull collider on \"" + c.gameObject().name() +
             "\" needs at least four points that span a volume; it collides as its bounding box");
        Vec3 half = extent * 0.5f;
        auto box = std::make_unique<btBoxShape>(
            btVector3(std::max(half.x, 1e-4f), std::max(half.y, 1e-4f), std::max(half.z, 1e-4f)));
        box->setMargin(0);
        return box;
    }
    auto shape = std::make_unique<btConvexHullShape>();
    // Passing false puts off the bounds update for each point; recalcLocalAabb below does it once.
    for (int i = 0; i < hull.vertices.size(); ++i) shape->addPoint(hull.vertices[i], false);
    // compute may pull the hull in by less than asked, as 0.5 caps it at half the inner radius.
    // The amount it returns is the skin that brings the faces back to their outer place.
    shape->setMargin(shrunk);
    // No polyhedral features: Bullet's face clipping ignores the skin and lets hulls sink by it.
    shape->recalcLocalAabb();
    return shape;
}

// The centre is scaled, then rotated, then moved: centre x 1 at scale 2, unrotated, on an object
// at x 10 lands at x 12. The scale keeps its sign here, unlike in makeShape, so mirroring moves
// the centre across.
btTransform PhysicsWorld::Impl::colliderPose(const Collider& c) {
    const GameObject& o = c.gameObject();
    Quat r = o.rotation();
    return btTransform(toBt(r), toBt(o.position() + r * scaled(o.lossyScale(), c.center)));
}

// Returns two points a side, top then bottom, with the axis along y. Diameter 2, thickness 0.2 and
// 4 sides give (0, 0.1, 1) and (0, -0.1, 1) for i = 1, up to rounding. Fewer than 3 sides are
// raised to 3.
std::vector<Vec3> coinHullPoints(float diameter, float thickness, int sides) {
    sides = std::max(sides, 3);
    std::vector<Vec3> points;
    points.reserve(static_cast<std::size_t>(sides) * 2);
    float r = diameter * 0.5f, h = thickness * 0.5f;
    for (int i = 0; i < sides; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
        points.push_back({r * std::cos(a), h, r * std::sin(a)});
        points.push_back({r * std::cos(a), -h, r * std::sin(a)});
    }
    return points;
}

Collider& addCoinCollider(GameObject& object, float diameter, float thickness) {
    // Measured on drops and stacks: Bullet's round cylinder with continuous collision tunnels least and
    // stacks steadily; the rolling friction of the world settles its wobble.
    auto& c = object.addComponent<Collider>(ColliderShape::Cylinder, Vec3{diameter, thickness, diameter});
    // The body is refreshed only when the flag really changes, and after the collider has been
    // added. An object without a Rigidbody just gets the collider.
    if (auto* body = object.getComponent<Rigidbody>(); body && !body->continuousCollision) {
        body->continuousCollision = true;
        object.scene().physics().refresh(*body);
    }
    return c;
}

}  // namespace cp
