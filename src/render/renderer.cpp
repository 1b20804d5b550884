#include "render/renderer.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/camera.hpp"
#include "platform/scene.hpp"

namespace cp {

namespace {

// Floats per instance: model matrix, normal matrix, colour, detail colour, parameters.
constexpr int kInstanceFloats = 16 + 9 + 4 + 4 + 4;

// Written for the common subset of GLSL 3.30 and GLSL ES 3.00: only the version line differs.
constexpr const char* kVertexShader = R"(
precision highp float;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in float aPart;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec3 iNormal0;
layout(location = 9) in vec3 iNormal1;
layout(location = 10) in vec3 iNormal2;
layout(location = 11) in vec4 iColor;
layout(location = 12) in vec4 iDetail;
layout(location = 13) in vec4 iParams;

uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;

out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vLight;
out vec4 vColor;
out vec4 vDetail;
out float vFade;
flat out float vPart;
flat out float vMark;

void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 local = aPos;
    float fade = 1.0;
    if (aPart > 3.5) {
        // A spark: flies out along its direction, slows, falls a little and shrinks with the burst's age.
        float p = clamp(iParams.y, 0.0, 1.0);
        float travel = 1.0 - (1.0 - p) * (1.0 - p);
        local = aPos * (1.0 - 0.6 * p) * (0.7 + 0.6 * aUv.x) + aNormal * (0.5 * travel) +
                vec3(0.0, -0.25 * p * p, 0.0);
        fade = 1.0 - p;
    }
    vec4 world = model * vec4(local, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    vUv = aUv;
    vLight = uLightViewProjection * world;
    vColor = iColor;
    vDetail = iDetail;
    vFade = fade;
    vPart = aPart;
    vMark = iParams.x;
#ifdef SHADOW_PASS
    gl_Position = uLightViewProjection * world;
#else
    gl_Position = uViewProjection * world;
#endif
}
)";

constexpr const char* kDepthFragmentShader = R"(
precision highp float;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

constexpr const char* kLitFragmentShader = R"(
precision highp float;
precision highp sampler2DShadow;

in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vLight;
in vec4 vColor;
in vec4 vDetail;
in float vFade;
flat in float vPart;
flat in float vMark;

uniform vec3 uLightDir;
uniform vec3 uCameraPos;
uniform sampler2DShadow uShadowMap;
uniform int uUseShadows;
uniform int uKind;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;

layout(location = 0) out vec4 fragColor;

float shadowAt(vec3 n) {
    if (uUseShadows == 0) return 1.0;
    vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    float slope = 1.0 - clamp(dot(n, -uLightDir), 0.0, 1.0);
    float bias = 0.0008 + 0.002 * slope;
    vec2 texel = 1.0 / vec2(textureSize(uShadowMap, 0));
    // Four filtered taps half a texel apart: each compares 2 x 2 texels, so edges come out soft.
    float lit = texture(uShadowMap, vec3(p.xy + vec2(-0.5, -0.5) * texel, p.z - bias));
    lit += texture(uShadowMap, vec3(p.xy + vec2(0.5, -0.5) * texel, p.z - bias));
    lit += texture(uShadowMap, vec3(p.xy + vec2(-0.5, 0.5) * texel, p.z - bias));
    lit += texture(uShadowMap, vec3(p.xy + vec2(0.5, 0.5) * texel, p.z - bias));
    return lit * 0.25;
}

float sdCircle(vec2 p, float r) { return length(p) - r; }
float sdBox(vec2 p, vec2 b) {
    vec2 d = abs(p) - b;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}
float sdRhombus(vec2 p, vec2 b) {
    p = abs(p);
    return (p.x / b.x + p.y / b.y - 1.0) * min(b.x, b.y) * 0.8;
}
float sdStar(vec2 p, float r) {
    float a = atan(p.x, p.y);
    float k = pow(abs(cos(2.5 * a)), 4.0);
    return length(p) - r * (0.45 + 0.55 * k);
}
float sdHexagon(vec2 p, float r) {
    p = abs(p);
    return max(dot(p, vec2(0.8660254, 0.5)), p.y) - r;
}
// An upright equilateral triangle with its centre at the origin; r is the distance to a corner.
float sdTriangle(vec2 p, float r) {
    return max(abs(p.x) * 0.8660254 + p.y * 0.5, -p.y) - r * 0.5;
}

// Distance to the symbol a coin's face shows; mark 0 shows none.
float markDistance(int mark, vec2 p) {
    if (mark == 1) return min(abs(sdCircle(p, 0.48)) - 0.09, sdBox(p, vec2(0.07, 0.74)));
    if (mark == 2) return max(sdRhombus(p, vec2(0.44, 0.72)), -sdBox(p - vec2(0.0, 0.08), vec2(1.0, 0.035)));
    if (mark == 3) return sdStar(p, 0.72);
    if (mark == 4) return abs(sdHexagon(p, 0.52)) - 0.1;
    if (mark == 5) return sdTriangle(p, 0.62);
    if (mark == 6) return min(sdBox(p, vec2(0.62, 0.14)), sdBox(p, vec2(0.14, 0.62)));
    if (mark == 7) return min(abs(sdCircle(p, 0.6)) - 0.07, sdCircle(p, 0.22));
    vec2 q = vec2(p.x + p.y, p.y - p.x) * 0.70710678;
    return abs(sdBox(q, vec2(0.42))) - 0.09;
}

float coverage(float d) {
    float w = max(fwidth(d), 1e-4);
    return 1.0 - smoothstep(-w, w, d);
}

void main() {
    int part = int(vPart + 0.5);
    if (part == 4) {
        vec3 c = mix(vColor.rgb, vDetail.rgb, vUv.y);
        fragColor = vec4(c * 1.3, vColor.a * vFade);
        return;
    }
    if (part == 3) {
        fragColor = vec4(min(vDetail.rgb * 1.4 + 0.2, vec3(1.0)), 1.0);
        return;
    }
    vec3 base = part == 1 ? vDetail.rgb : vColor.rgb;
    if (part == 2) {
        base = vColor.rgb * 0.82;
        float ring = abs(length(vUv) - 0.9) - 0.03;
        base = mix(base, vDetail.rgb, 0.45 * coverage(ring));
        int mark = int(vMark + 0.5);
        if (mark > 0) base = mix(base, vDetail.rgb, coverage(markDistance((mark - 1) - ((mark - 1) / 8) * 8 + 1, vUv)));
    }
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uCameraPos - vWorld);
    vec3 l = -uLightDir;
    float lit = shadowAt(n);
    float diffuse = max(dot(n, l), 0.0) * lit;
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);

    // Coins are metal, gems glassy; the rest is painted.
    float specular = 0.15, shininess = 16.0, metal = 0.0, rim = 0.0;
    if (uKind == 3) { specular = 0.9; shininess = 40.0; metal = 0.6; rim = 0.25; }
    else if (uKind == 4) { specular = 1.3; shininess = 90.0; rim = 0.35; }
    else if (uKind == 5) { specular = 0.35; shininess = 24.0; metal = 0.3; }
    else if (uKind == 6) { specular = 0.6; shininess = 48.0; }

    vec3 h = normalize(l + v);
    float highlight = pow(max(dot(n, h), 0.0), shininess) * specular * lit;
    vec3 highlightColor = mix(vec3(1.0), base, metal);
    float fresnel = pow(1.0 - max(dot(n, v), 0.0), 3.0) * rim;
    vec3 color = base * (ambient + diffuse * vec3(1.0, 0.97, 0.9) * (1.0 - 0.3 * metal)) + highlight * highlightColor +
                 fresnel * uAmbientSky;
    fragColor = vec4(color, vColor.a);
}
)";

unsigned compileShader(GLenum type, const std::string& source, std::string& error) {
    unsigned shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("shader did not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

unsigned linkProgram(const std::string& vertex, const std::string& fragment, std::string& error) {
    unsigned vs = compileShader(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    unsigned fs = compileShader(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    unsigned program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("shader program did not link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void putMat3Columns(float* out, Vec3 a, Vec3 b, Vec3 c) {
    out[0] = a.x, out[1] = a.y, out[2] = a.z;
    out[3] = b.x, out[4] = b.y, out[5] = b.z;
    out[6] = c.x, out[7] = c.y, out[8] = c.z;
}

float safeInverse(float s) {
    return std::fabs(s) > 1e-6f ? 1.0f / s : 0.0f;
}

}  // namespace

Vec3 drawnSize(const MeshRenderer& renderer) {
    // A sphere's size is its diameter in x, as for its collider.
    if (renderer.mesh == MeshKind::Sphere) return {renderer.size.x, renderer.size.x, renderer.size.x};
    return renderer.size;
}

namespace {
// The world scale and rotation each walk the parent chain; the per-frame gather reuses them.
Mat4 modelFrom(const MeshRenderer& renderer, Vec3 worldScale, Quat rotation) {
    Vec3 center = renderer.gameObject().position() + rotation * scaled(worldScale, renderer.offset);
    return Mat4::trs(center, rotation, scaled(worldScale, drawnSize(renderer)));
}
}  // namespace

Mat4 rendererModel(const MeshRenderer& renderer) {
    const GameObject& o = renderer.gameObject();
    return modelFrom(renderer, o.lossyScale(), o.rotation());
}

Renderer::~Renderer() {
    if (!ready_) return;
    for (auto& m : meshes_) {
        glDeleteVertexArrays(kGroups, m.vao);
        glDeleteBuffers(kGroups, m.instanceBuffer);
        glDeleteBuffers(1, &m.vertexBuffer);
        glDeleteBuffers(1, &m.indexBuffer);
    }
    glDeleteProgram(lit_.id);
    glDeleteProgram(depth_.id);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
}

std::string Renderer::init(GlApi api) {
    api_ = api;
    const std::string version = api == GlApi::Es ? "#version 300 es\n" : "#version 330 core\n";
    std::string error;
    lit_.id = linkProgram(version + kVertexShader, version + kLitFragmentShader, error);
    if (!lit_.id) return error;
    depth_.id = linkProgram(version + "#define SHADOW_PASS 1\n" + kVertexShader,
                            version + kDepthFragmentShader, error);
    if (!depth_.id) return error;
    for (Program* p : {&lit_, &depth_}) {
        p->viewProjection = glGetUniformLocation(p->id, "uViewProjection");
        p->lightViewProjection = glGetUniformLocation(p->id, "uLightViewProjection");
        p->lightDir = glGetUniformLocation(p->id, "uLightDir");
        p->cameraPos = glGetUniformLocation(p->id, "uCameraPos");
        p->shadowMap = glGetUniformLocation(p->id, "uShadowMap");
        p->useShadows = glGetUniformLocation(p->id, "uUseShadows");
        p->kind = glGetUniformLocation(p->id, "uKind");
        p->ambientSky = glGetUniformLocation(p->id, "uAmbientSky");
        p->ambientGround = glGetUniformLocation(p->id, "uAmbientGround");
    }

    for (int k = 0; k < kMeshKindCount; ++k) {
        GeneratedMesh mesh = generateMesh(static_cast<MeshKind>(k));
        MeshBuffers& m = meshes_[k];
        glGenBuffers(1, &m.vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, m.vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
                     mesh.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m.indexBuffer);
        m.indexCount = static_cast<int>(mesh.indices.size());
        glGenVertexArrays(kGroups, m.vao);
        glGenBuffers(kGroups, m.instanceBuffer);
        for (int g = 0; g < kGroups; ++g) {
            glBindVertexArray(m.vao[g]);
            glBindBuffer(GL_ARRAY_BUFFER, m.vertexBuffer);
            const GLsizei stride = sizeof(MeshVertex);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(MeshVertex, position)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(MeshVertex, part)));
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indexBuffer);
            if (g == 0)
                glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                             static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                             mesh.indices.data(), GL_STATIC_DRAW);

            glBindBuffer(GL_ARRAY_BUFFER, m.instanceBuffer[g]);
            const GLsizei istride = kInstanceFloats * sizeof(float);
            // (location, float count, offset in floats)
            const int layout[10][3] = {{4, 4, 0},  {5, 4, 4},   {6, 4, 8},   {7, 4, 12},  {8, 3, 16},
                                       {9, 3, 19}, {10, 3, 22}, {11, 4, 25}, {12, 4, 29}, {13, 4, 33}};
            for (const auto& a : layout) {
                glEnableVertexAttribArray(static_cast<GLuint>(a[0]));
                glVertexAttribPointer(
                    static_cast<GLuint>(a[0]), a[1], GL_FLOAT, GL_FALSE, istride,
                    reinterpret_cast<void*>(static_cast<std::size_t>(a[2]) * sizeof(float)));
                glVertexAttribDivisor(static_cast<GLuint>(a[0]), 1);
            }
        }
        glBindVertexArray(0);
    }
    if (!buildShadowTarget()) shadows_ = false;
    ready_ = glGetError() == GL_NO_ERROR;
    return ready_ ? std::string() : std::string("OpenGL reported an error while setting up the renderer");
}

bool Renderer::buildShadowTarget() {
    glGenTextures(1, &shadowTexture_);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return complete;
}

void Renderer::shake(float seconds, float amplitude) {
    shakePending_ = true;
    shakeSeconds_ = std::max(seconds, 0.01f);
    shakeAmplitude_ = amplitude;
}

void Renderer::gather(Scene& scene, Vec3 eye, Vec3 forward) {
    for (auto& group : instanceData_)
        for (auto& data : group) data.clear();
    haveBounds_ = false;
    const double now = scene.time().time;
    struct Far {
        float depth;
        std::size_t at;
    };
    std::array<std::vector<Far>, kMeshKindCount> seeThroughOrder;
    for (MeshRenderer* r : scene.findComponents<MeshRenderer>()) {
        const GameObject& o = r->gameObject();
        if (!r->enabled || !r->visible || o.pendingRemoval() || !o.activeInHierarchy()) continue;
        const int kind = static_cast<int>(r->mesh);
        if (kind < 0 || kind >= kMeshKindCount) continue;
        if (r->color.a <= 0.0f && r->mesh != MeshKind::Burst) continue;

        const Vec3 worldScale = o.lossyScale();
        const Quat rotation = o.rotation();
        Vec3 scale = scaled(worldScale, drawnSize(*r));
        Mat4 model = modelFrom(*r, worldScale, rotation);
        Vec3 center{model.m[12], model.m[13], model.m[14]};
        const bool seeThrough = r->color.a < 0.999f && r->mesh != MeshKind::Burst;
        std::vector<float>& out = instanceData_[seeThrough ? kSeeThrough : kOpaque][kind];
        std::size_t base = out.size();
        if (seeThrough) seeThroughOrder[kind].push_back({dot(center - eye, forward), base});
        out.resize(base + kInstanceFloats);
        float* f = out.data() + base;
        std::copy(model.m, model.m + 16, f);
        putMat3Columns(f + 16, rotation * Vec3{safeInverse(scale.x), 0, 0},
                       rotation * Vec3{0, safeInverse(scale.y), 0},
                       rotation * Vec3{0, 0, safeInverse(scale.z)});
        const Color& c = r->color;
        const Color& d = r->detail;
        f[25] = c.r, f[26] = c.g, f[27] = c.b, f[28] = c.a;
        f[29] = d.r, f[30] = d.g, f[31] = d.b, f[32] = d.a;
        float progress = r->lifetime > 0 ? static_cast<float>((now - r->bornAt) / r->lifetime) : 1.0f;
        f[33] = static_cast<float>(r->mark);
        f[34] = std::clamp(progress, 0.0f, 1.0f);
        f[35] = 0;
        f[36] = 0;

        // Only what casts shadows sets the shadow map's reach.
        if (r->mesh == MeshKind::Burst || seeThrough) continue;
        float radius = 0.5f * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}) * 1.75f;
        Vec3 lo = center - Vec3{radius, radius, radius}, hi = center + Vec3{radius, radius, radius};
        if (!haveBounds_) {
            sceneBounds_ = {lo, hi};
            haveBounds_ = true;
        } else {
            sceneBounds_.min = {std::min(sceneBounds_.min.x, lo.x), std::min(sceneBounds_.min.y, lo.y),
                                std::min(sceneBounds_.min.z, lo.z)};
            sceneBounds_.max = {std::max(sceneBounds_.max.x, hi.x), std::max(sceneBounds_.max.y, hi.y),
                                std::max(sceneBounds_.max.z, hi.z)};
        }
    }
    // See-through renderers blend far to near.
    for (int k = 0; k < kMeshKindCount; ++k) {
        auto& order = seeThroughOrder[k];
        if (order.size() < 2) continue;
        std::sort(order.begin(), order.end(), [](const Far& a, const Far& b) { return a.depth > b.depth; });
        const std::vector<float>& data = instanceData_[kSeeThrough][k];
        std::vector<float> sorted;
        sorted.reserve(data.size());
        for (const Far& f : order)
            sorted.insert(sorted.end(), data.begin() + static_cast<std::ptrdiff_t>(f.at),
                          data.begin() + static_cast<std::ptrdiff_t>(f.at + kInstanceFloats));
        instanceData_[kSeeThrough][k] = std::move(sorted);
    }
}

void Renderer::uploadInstances(int group, int kind) {
    MeshBuffers& m = meshes_[kind];
    const std::vector<float>& data = instanceData_[group][kind];
    glBindBuffer(GL_ARRAY_BUFFER, m.instanceBuffer[group]);
    const std::size_t count = data.size() / kInstanceFloats;
    if (count > m.instanceCapacity[group]) {
        m.instanceCapacity[group] = std::max<std::size_t>(count, m.instanceCapacity[group] * 2);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(m.instanceCapacity[group] * kInstanceFloats * sizeof(float)),
                     nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data());
}

void Renderer::drawGroup(const Program& program, int group, bool shadowPass) {
    for (int k = 0; k < kMeshKindCount; ++k) {
        const bool burst = k == static_cast<int>(MeshKind::Burst);
        if (burst && shadowPass) continue;
        const auto count = static_cast<GLsizei>(instanceData_[group][k].size() / kInstanceFloats);
        if (count == 0) continue;
        if (program.kind >= 0) glUniform1i(program.kind, k);
        if (burst) {
            // Sparks glow: added on top, and they hide nothing behind them.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
        }
        glBindVertexArray(meshes_[k].vao[group]);
        glDrawElementsInstanced(GL_TRIANGLES, meshes_[k].indexCount, GL_UNSIGNED_INT, nullptr, count);
        ++stats_.drawCalls;
        if (burst) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(group == kOpaque ? GL_TRUE : GL_FALSE);
            glEnable(GL_CULL_FACE);
        }
    }
    glBindVertexArray(0);
}

void Renderer::draw(Scene& scene, int width, int height, double realTime) {
    stats_ = {};
    lastRealTime_ = realTime;
    if (shakePending_) {
        shakePending_ = false;
        shakeStarted_ = realTime;
        shakeEnds_ = realTime + shakeSeconds_;
    }
    Camera* camera = Camera::main(scene);
    Color background = camera ? camera->background : Color{0.08f, 0.09f, 0.14f, 1};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!ready_ || !camera || width <= 0 || height <= 0) return;

    const GameObject& camObject = camera->gameObject();
    Quat camRotation = camObject.rotation();
    Vec3 right = camRotation * Vec3{1, 0, 0}, up = camRotation * Vec3{0, 1, 0};
    Vec3 forward = camRotation * Vec3{0, 0, 1};
    cameraPos_ = camObject.position();
    if (realTime < shakeEnds_) {
        float t = static_cast<float>(realTime - shakeStarted_);
        float a = shakeAmplitude_ * std::max(0.0f, 1.0f - t / shakeSeconds_);
        cameraPos_ += right * (a * std::sin(t * 83.0f)) + up * (0.8f * a * std::sin(t * 71.0f + 1.3f));
    }
    gather(scene, cameraPos_, forward);
    for (int g = 0; g < kGroups; ++g)
        for (int k = 0; k < kMeshKindCount; ++k) {
            stats_.instances += static_cast<int>(instanceData_[g][k].size() / kInstanceFloats);
            if (!instanceData_[g][k].empty()) uploadInstances(g, k);
        }

    float aspect = static_cast<float>(width) / static_cast<float>(height);
    viewProjection_ = Mat4::perspective(camera->fieldOfView, aspect, camera->nearClip, camera->farClip) *
                      Mat4::view(cameraPos_, camRotation);

    // The light comes over the viewer's left shoulder, so shadows fall away from the camera.
    Vec3 flatForward{forward.x, 0, forward.z};
    if (flatForward.length() < 1e-4f) flatForward = up;
    lightDir_ = (Vec3{0, -1, 0} + flatForward.normalized() * 0.55f + right * 0.3f).normalized();

    const bool useShadows = shadows_ && haveBounds_;
    if (useShadows) {
        Vec3 center = sceneBounds_.center();
        float radius = std::max(sceneBounds_.size().length() * 0.5f, 0.5f);
        Quat lightRotation =
            lookRotation(lightDir_, std::fabs(lightDir_.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0});
        Vec3 eye = center - lightDir_ * (radius * 2.0f);
        lightViewProjection_ =
            Mat4::orthographic(radius, radius, radius * 0.5f, radius * 3.5f) * Mat4::view(eye, lightRotation);
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // View space is left-handed, so outward faces wind clockwise on screen.
    glFrontFace(GL_CW);
    glDisable(GL_SCISSOR_TEST);

    if (useShadows) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, shadowSize_, shadowSize_);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        glDisable(GL_BLEND);
        glUseProgram(depth_.id);
        glUniformMatrix4fv(depth_.lightViewProjection, 1, GL_FALSE, lightViewProjection_.m);
        drawGroup(depth_, kOpaque, true);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
    }

    glUseProgram(lit_.id);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUniformMatrix4fv(lit_.viewProjection, 1, GL_FALSE, viewProjection_.m);
    glUniformMatrix4fv(lit_.lightViewProjection, 1, GL_FALSE, lightViewProjection_.m);
    glUniform3f(lit_.lightDir, lightDir_.x, lightDir_.y, lightDir_.z);
    glUniform3f(lit_.cameraPos, cameraPos_.x, cameraPos_.y, cameraPos_.z);
    glUniform3f(lit_.ambientSky, 0.42f, 0.45f, 0.55f);
    glUniform3f(lit_.ambientGround, 0.18f, 0.16f, 0.15f);
    glUniform1i(lit_.useShadows, useShadows ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    glUniform1i(lit_.shadowMap, 0);
    drawGroup(lit_, kOpaque, false);
    glDepthMask(GL_FALSE);
    drawGroup(lit_, kSeeThrough, false);
    glDepthMask(GL_TRUE);

    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
}

}  // namespace cp
