#pragma once
// Coin collision: the round cylinder coins collide as, with its exact bounds, and the pair
// algorithm the dispatcher runs for two of them. Bullet's convex algorithm stays the reference: the
// pair algorithm only skips it where the pair provably cannot touch, and answers by itself for two
// coins lying face on face, where GJK and EPA find one point a step and take many steps to build
// a steady manifold.
//
// Private to the physics sources: it names Bullet types.

#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>

class btCollisionDispatcher;

namespace cp {

/// Bullet's round cylinder (axis along local y) with bounds that hug it instead of its box's: a
/// tilted coin's box reaches into the layers above and below it and makes broadphase pairs that
/// never touch.
class CoinShape : public btCylinderShape {
  public:
    explicit CoinShape(const btVector3& halfExtents) : btCylinderShape(halfExtents) {}
    void getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const override;
};

/// Installs the coin pair algorithm for cylinder pairs on the dispatcher. `config` keeps creating
/// Bullet's own algorithm, which the coin algorithm falls back to; the returned function must
/// outlive the dispatcher's use of it.
struct CoinPairFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithmCreateFunc* fallback = nullptr;
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
};

/// A contact point as Bullet's manifold takes it: on the second shape, its normal pointing to the
/// first, and the signed distance.
struct CoinPoint {
    btVector3 normalOnB, pointOnB;
    float depth;
};

/// The points of a face contact between two cylinders: the rim of one coin's face against the
/// flat face of the other, or two faces on each other. Returns how many (at most 8; those beyond
/// `reach` are left out), or -1 when the contact is not on a face (rims or sides meet, or the
/// coins overlap deeply), which is GJK's and EPA's to find.
int coinFaceContact(const btCylinderShape& a, const btTransform& ta, const btCylinderShape& b,
                    const btTransform& tb, float reach, CoinPoint* out);

/// Lower bound on the distance between two cylinders' outer surfaces (negative when the tests
/// find no separating axis), from the axes that separate coins in a pile: both coin axes, the line
/// between the centres, its parts in either coin's plane and the cross of the axes.
float coinSeparationBound(const btCylinderShape& a, const btTransform& ta, const btCylinderShape& b,
                          const btTransform& tb);

}  // namespace cp
