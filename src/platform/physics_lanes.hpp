#pragma once
// Bullet's vector arithmetic on three floats and a zero, in SSE where the build has it: each lane
// does Bullet's scalar operation and each sum runs in Bullet's order, so the results keep Bullet's
// bits (Debian's Linux build of Bullet does its vectors in scalar code).
//
// Only platform sources include this (it includes Bullet).

#include <LinearMath/btMatrix3x3.h>
#include <LinearMath/btVector3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cp::lanes {

#if defined(__SSE2__)

// Debian's Linux build aligns Bullet's vectors to 4 bytes only.
inline __m128 load(const btVector3& v) {
    return _mm_loadu_ps(v.m_floats);
}
inline void store(btVector3& v, __m128 x) {
    _mm_storeu_ps(v.m_floats, x);
}
// x + y + z of the product, in lane 0; the fourth lane is padding and never read.
inline __m128 dot3(__m128 a, __m128 b) {
    __m128 p = _mm_mul_ps(a, b);
    __m128 xy = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_add_ss(xy, _mm_movehl_ps(p, p));
}

struct V {
    __m128 m;
};
inline V vec(const btVector3& v) {
    return {_mm_and_ps(load(v), _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)))};
}
inline void put(btVector3& to, V v) {
    store(to, v.m);
}
inline V operator+(V a, V b) {
    return {_mm_add_ps(a.m, b.m)};
}
inline V operator-(V a, V b) {
    return {_mm_sub_ps(a.m, b.m)};
}
inline V operator-(V a) {
    return {_mm_xor_ps(a.m, _mm_set1_ps(-0.0f))};
}
inline V operator*(V a, V b) {
    return {_mm_mul_ps(a.m, b.m)};
}
inline V operator*(V a, btScalar s) {
    return {_mm_mul_ps(a.m, _mm_set1_ps(s))};
}
inline btScalar dot(V a, V b) {
    return _mm_cvtss_f32(dot3(a.m, b.m));
}
inline V cross(V a, V b) {
    const __m128 a1 = _mm_shuffle_ps(a.m, a.m, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 b1 = _mm_shuffle_ps(b.m, b.m, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 a2 = _mm_shuffle_ps(a.m, a.m, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 b2 = _mm_shuffle_ps(b.m, b.m, _MM_SHUFFLE(3, 0, 2, 1));
    return {_mm_sub_ps(_mm_mul_ps(a1, b1), _mm_mul_ps(a2, b2))};
}
// A matrix by its columns: row i's dot product with v is lane i of the sum.
struct M {
    __m128 c0, c1, c2;
};
inline M mat(const btMatrix3x3& m) {
    __m128 r0 = vec(m[0]).m, r1 = vec(m[1]).m, r2 = vec(m[2]).m, r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {r0, r1, r2};
}
inline V operator*(const M& m, V v) {
    const __m128 x = _mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(2, 2, 2, 2));
    return {_mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, x), _mm_mul_ps(m.c1, y)), _mm_mul_ps(m.c2, z))};
}
inline V zeroV() {
    return {_mm_setzero_ps()};
}
#else
using V = btVector3;
using M = btMatrix3x3;
inline V vec(const btVector3& v) {
    return v;
}
inline void put(btVector3& to, const V& v) {
    to = v;
}
inline btScalar dot(const V& a, const V& b) {
    return a.dot(b);
}
inline V cross(const V& a, const V& b) {
    return a.cross(b);
}
inline M mat(const btMatrix3x3& m) {
    return m;
}
inline V zeroV() {
    return btVector3(0, 0, 0);
}
#endif

}  // namespace cp::lanes
