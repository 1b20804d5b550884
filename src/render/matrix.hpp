#pragma once
// Column-major 4 × 4 matrices for the renderer. The world is left-handed (x right, y up, z forward),
// and so is view space: the camera looks along +z, which the projection maps into the screen.

#include "platform/math.hpp"

namespace cp {

struct Mat4 {
    /// Column-major, as OpenGL takes it: m[column * 4 + row].
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }

    Mat4 operator*(const Mat4& o) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
                r.at(row, c) = s;
            }
        return r;
    }

    /// The point transformed and divided by w.
    Vec3 project(Vec3 p) const {
        float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
        float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
        float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
        float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
        return w != 0 ? Vec3{x / w, y / w, z / w} : Vec3{x, y, z};
    }

    /// Translation, then rotation, then scale applied to a point: T * R * S.
    static Mat4 trs(Vec3 t, Quat q, Vec3 s) {
        Vec3 x = q * Vec3{1, 0, 0}, y = q * Vec3{0, 1, 0}, z = q * Vec3{0, 0, 1};
        Mat4 r;
        r.m[0] = x.x * s.x, r.m[1] = x.y * s.x, r.m[2] = x.z * s.x, r.m[3] = 0;
        r.m[4] = y.x * s.y, r.m[5] = y.y * s.y, r.m[6] = y.z * s.y, r.m[7] = 0;
        r.m[8] = z.x * s.z, r.m[9] = z.y * s.z, r.m[10] = z.z * s.z, r.m[11] = 0;
        r.m[12] = t.x, r.m[13] = t.y, r.m[14] = t.z, r.m[15] = 1;
        return r;
    }

    /// World to view for a camera at `position` with rotation `rotation` (no scale).
    static Mat4 view(Vec3 position, Quat rotation) {
        Quat inv = rotation.conjugate();
        Vec3 x = inv * Vec3{1, 0, 0}, y = inv * Vec3{0, 1, 0}, z = inv * Vec3{0, 0, 1};
        Vec3 t = inv * (-position);
        Mat4 r;
        r.m[0] = x.x, r.m[1] = x.y, r.m[2] = x.z, r.m[3] = 0;
        r.m[4] = y.x, r.m[5] = y.y, r.m[6] = y.z, r.m[7] = 0;
        r.m[8] = z.x, r.m[9] = z.y, r.m[10] = z.z, r.m[11] = 0;
        r.m[12] = t.x, r.m[13] = t.y, r.m[14] = t.z, r.m[15] = 1;
        return r;
    }

    /// Perspective for a view that looks along +z: depth `near` maps to -1 and `far` to 1.
    static Mat4 perspective(float fovYDegrees, float aspect, float near, float far) {
        float f = 1.0f / std::tan(fovYDegrees * kDegToRad * 0.5f);
        Mat4 r;
        r.m[0] = f / aspect;
        r.m[5] = f;
        r.m[10] = (far + near) / (far - near);
        r.m[11] = 1;
        r.m[14] = -2.0f * far * near / (far - near);
        r.m[15] = 0;
        return r;
    }

    /// Orthographic box for a view that looks along +z.
    static Mat4 orthographic(float halfWidth, float halfHeight, float near, float far) {
        Mat4 r;
        r.m[0] = 1.0f / halfWidth;
        r.m[5] = 1.0f / halfHeight;
        r.m[10] = 2.0f / (far - near);
        r.m[14] = -(far + near) / (far - near);
        return r;
    }
};

}  // namespace cp
