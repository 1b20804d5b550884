#pragma once
// Coin collision: the round cylinder coins collide as, with its exact bounds, and the pair
// algorithm the dispatcher runs for two of them. Bullet's convex algorithm stays the reference: the
// pair algorithm skips it where the pair provably cannot touch, and answers by itself for two
// coins lying face on face or side by side, where GJK and EPA find one point a step and take many
// steps to build a steady manifold, and for rims and sides meeting at an angle while the coins'
// cores stay apart. What is left (cores that meet, answers it cannot prove) goes to Bullet's.
//
// Private to the physics sources: it names Bullet types.

#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>

#include <limits>

class btCollisionDispatcher;
class btCollisionConfiguration;

namespace cp {

/// Bullet's round cylinder (axis along local y) with bounds that hug it instead of its box's: a
/// tilted coin's box reaches into the layers above and below it and makes broadphase pairs that
/// never touch.
class CoinShape : public btCylinderShape {
  public:
    explicit CoinShape(const btVector3& halfExtents) : btCylinderShape(halfExtents) {}
    void getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const override;
};

/// A contact point as Bullet's manifold takes it: on the second shape, its normal pointing to the
/// first, and the signed distance.
struct CoinPoint {
    btVector3 normalOnB, pointOnB;
    float depth;
};

/// The contact points of two cylinders: the rim of one coin's face against the flat face of the
/// other, two faces on each other, two sides along each other (axes within 15 degrees), or the
/// one nearest point where rims and sides meet at an angle. Returns how many (at most 8; those
/// beyond `reach` are left out), or -1 when it cannot tell (the cores meet, the coins overlap
/// deeply, or the nearest points are not proven), which is GJK's and EPA's to find.
int coinFaceContact(const btCylinderShape& a, const btTransform& ta, const btCylinderShape& b,
                    const btTransform& tb, float reach, CoinPoint* out);
/// The same with the pair's `coinSeparationBound` already found.
int coinFaceContact(const btCylinderShape& a, const btTransform& ta, const btCylinderShape& b,
                    const btTransform& tb, float bound, float reach, CoinPoint* out);

/// The same for a coin's rim on a box's face (`coinIsA`: the coin is the first shape).
int coinBoxFaceContact(const btCylinderShape& coin, const btTransform& tc, const btBoxShape& box,
                       const btTransform& tb, bool coinIsA, float reach, CoinPoint* out);
/// The same with the pair's `coinBoxSeparationBound` already found.
int coinBoxFaceContact(const btCylinderShape& coin, const btTransform& tc, const btBoxShape& box,
                       const btTransform& tb, float bound, bool coinIsA, float reach, CoinPoint* out);

/// Lower bound on the distance between a cylinder and a box, from the box's faces, the coin's axis
/// and the line between the centres. Past `cutoff` it stops at the first axis that exceeds it: the
/// answer is then only known to be over `cutoff`.
float coinBoxSeparationBound(const btCylinderShape& coin, const btTransform& tc, const btBoxShape& box,
                             const btTransform& tb, float cutoff = std::numeric_limits<float>::infinity());

/// One pairing of shapes the coin algorithm handles: a lower bound on their distance (exact up to a
/// cutoff), the face contact given that bound (or -1 for Bullet's algorithm, `fallback`, to find).
struct CoinRoutines {
    float (*bound)(const btCollisionShape&, const btTransform&, const btCollisionShape&, const btTransform&,
                   float cutoff) = nullptr;
    int (*contact)(const btCollisionShape&, const btTransform&, const btCollisionShape&, const btTransform&,
                   float bound, float reach, CoinPoint*) = nullptr;
    btCollisionAlgorithmCreateFunc* fallback = nullptr;
};

struct CoinPairFunc : btCollisionAlgorithmCreateFunc {
    CoinRoutines routines;
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
};

/// The coin algorithms of one dispatcher, for coin on coin and coin on box either way round. They
/// must outlive the dispatcher's use of them.
struct CoinAlgorithms {
    CoinPairFunc coinCoin, coinBox, boxCoin;
    void install(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config);
};

/// Lower bound on the distance between two cylinders' outer surfaces (negative when the tests
/// find no separating axis), from the axes that separate coins in a pile: both coin axes, the line
/// between the centres, its parts in either coin's plane and the cross of the axes. Stops early past
/// `cutoff` as `coinBoxSeparationBound` does.
float coinSeparationBound(const btCylinderShape& a, const btTransform& ta, const btCylinderShape& b,
                          const btTransform& tb, float cutoff = std::numeric_limits<float>::infinity());

}  // namespace cp
