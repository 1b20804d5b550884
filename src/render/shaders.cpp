/*
 * Keeps the GLSL text of the scene, shadow and edge-smoothing programs, and turns finished text
 * into linked GL programs. One scene vertex stage and one lit fragment stage serve several
 * variants: macros such as SHADOW_PASS, PLAIN_SURFACE, VERTEX_LIGHT and COIN_FACES decide what is
 * worked out at the corners and what per pixel. GLSL wants a name declared before its use, so the
 * shared interface and the room light functions must stand ahead of the stage that uses them. The
 * texts carry no #version line and do not define VARYING; linkProgram adds nothing, so it needs
 * complete sources.
 */
#include "render/shaders.hpp"

#include "render/gl.hpp"

namespace cp::shaders {

// What the vertex stage hands on, declared once for both stages (VARYING is `out` or `in`); each
// program keeps only what its fragment stage reads, and the values alike over an instance share
// flat slots, since a software rasterizer pays for every slot of every triangle.
const char* const kSceneInterface = R"(
// Before any declaration: a fragment stage of GLSL ES has no default precision for floats.
precision highp float;
#ifndef SHADOW_PASS
// rgb; a: alpha, faded out with a spark's age.
flat VARYING vec4 vColor;
// rgb; w: the surface part.
flat VARYING vec4 vDetail;
// Mark, receives shadow, metallic, emissive.
flat VARYING vec4 vParams;
// Where the point falls in the shadow map (the light's projection is orthographic, so this is linear
// across a triangle and needs no divide per pixel); w: a coin's highlight lit per vertex.
VARYING vec4 vShadow;
#if defined(COIN_FACES) || defined(SPARKS)
VARYING vec2 vUv;
#endif
#ifdef SPARKS
// Where on its little solid a spark's point is, from its centre (0) to its tips (1).
VARYING vec3 vSparkAt;
#endif
#if defined(PLAIN_SURFACE) || (defined(VERTEX_LIGHT) && !defined(COIN_FACES))
// A surface of one colour lit at its corners, finished in shadow and in full light (tone curve
// included, exact on a flat face): per pixel only the blend by the shadow remains.
VARYING vec3 vShaded;
VARYING vec3 vLit;
#ifdef PLAIN_SURFACE
// Drawn without culling (additive light, see uTwoSided), a back face is lit as if it faced the viewer.
VARYING vec3 vShadedBack;
VARYING vec3 vLitBack;
#endif
#elif defined(VERTEX_LIGHT)
// A coin's face colour changes across it: light as colour * scale + add, split into the shares the
// shadow dims and leaves.
VARYING vec3 vScale;
VARYING vec3 vScaleLit;
VARYING vec3 vAdd;
#else
VARYING vec3 vWorld;
VARYING vec3 vNormal;
#endif
#endif
)";

// Both stages call these, so the text goes ahead of whichever stage does the lighting. toneMap
// works per channel, and its shoulder starts with slope 1 at 0.72, so no band shows at the join:
// 0.5 stays 0.5, 1.0 becomes about 0.90 and 2.0 about 0.997. schlick returns only the fifth power
// of 1 - facing (0.5 gives 0.03125); callers scale it by a strength that depends on the metal, and
// clamp facing at 0 first, since a negative value would give more than 1. room expects a unit
// direction, because its bands are thresholds on r.y.
const char* const kRoomLight = R"(
// The room the machine stands in, as polished metal mirrors it: a dark floor, lit walls at the
// horizon, a cool ceiling with a bright panel of light overhead, and a warm softbox where the key
// light hangs (over the viewer's shoulder). Brighter than 1 where the lights are: the tone curve
// rolls them off.
vec3 room(vec3 r, vec3 lightDir) {
    vec3 c = mix(vec3(0.18, 0.15, 0.13), vec3(0.86, 0.82, 0.76), smoothstep(-0.5, 0.05, r.y));
    c = mix(c, vec3(0.55, 0.62, 0.78), smoothstep(0.15, 0.55, r.y));
    c += vec3(0.75, 0.72, 0.68) * smoothstep(0.55, 0.85, r.y);
    c += vec3(1.4, 1.2, 0.9) * smoothstep(0.8, 0.95, dot(r, -lightDir));
    return c;
}

// Linear up to 0.72, then a shoulder that reaches 1 only far beyond: highlights stay bright without
// clipping to flat white, so a silver face keeps its symbol.
vec3 toneMap(vec3 c) {
    vec3 over = max(c - 0.72, 0.0);
    return min(c, vec3(0.72)) + 0.28 * (1.0 - exp(-over * (1.0 / 0.28)));
}

// Schlick's approximation: how much more a surface mirrors toward grazing angles.
float schlick(float facing) {
    float g = 1.0 - facing;
    float g2 = g * g;
    return g2 * g2 * g;
}
)";

const char* const kSceneVertex = R"(
precision highp float;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in float aPart;
// The model matrix by rows, translation in w.
layout(location = 4) in vec4 iRow0;
layout(location = 5) in vec4 iRow1;
layout(location = 6) in vec4 iRow2;
layout(location = 7) in vec4 iColor;
// rgb; a: receives shadow.
layout(location = 8) in vec4 iDetail;
// Mark, age, metallic, emissive.
layout(location = 9) in vec4 iParams;

uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;

// A piece is moved, turned and scaled along its own axes, so the normal matrix (the inverse
// transpose, rotation / scale) is the model's columns each divided by its squared length.
vec3 worldNormal(vec3 n) {
    vec3 lengths = iRow0.xyz * iRow0.xyz + iRow1.xyz * iRow1.xyz + iRow2.xyz * iRow2.xyz;
    vec3 m = n / max(lengths, vec3(1e-20));
    return vec3(dot(iRow0.xyz, m), dot(iRow1.xyz, m), dot(iRow2.xyz, m));
}

#if defined(VERTEX_LIGHT) || defined(PLAIN_SURFACE)
uniform vec3 uLightDir;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;

// The shadow's depth bias, steeper where the light grazes the surface.
void biasShadow(vec3 n) {
    vShadow.z -= 0.0008 + 0.002 * (1.0 - clamp(dot(n, -uLightDir), 0.0, 1.0));
}
#endif

#ifdef PLAIN_SURFACE
// Painted cabinet parts: diffuse and ambient light only (their sheen was too faint to see). The
// light is directional and a face's normal constant, so both come from the corners.
void plainLight(vec3 n, out vec3 shaded, out vec3 lit) {
    vec3 base = int(aPart + 0.5) == 1 ? iDetail.rgb : iColor.rgb;
    float glow = iParams.w;
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 unlit = mix(base * ambient, base * 1.2 + 0.05, glow);
    shaded = toneMap(unlit);
    lit = toneMap(unlit + base * (max(dot(n, -uLightDir), 0.0) * (1.0 - glow)) * vec3(1.0, 0.97, 0.9));
}

void lightPlain(vec3 n) {
    plainLight(n, vShaded, vLit);
#ifdef PLAIN_SURFACE
    plainLight(-n, vShadedBack, vLitBack);
#endif
    biasShadow(n);
}
#endif

#ifdef VERTEX_LIGHT
// Pieces a few dozen pixels across, and the machine's flat metal faces, are lit at their corners:
// across so few pixels, or so flat a face, the light cannot change enough to show, and a software
// rasterizer pays for every term on every pixel. Light is
// linear in the surface colour: colour * scale + add, each split into the share the shadow dims and
// the share it leaves.
uniform vec3 uCameraPos;
uniform float uKindMetal;
uniform int uKindGem;

void lightCorner(vec3 world, vec3 n) {
    int part = int(aPart + 0.5);
    float metal = part == 5 ? 1.0 : max(uKindMetal, iParams.z);
    vec3 v = normalize(uCameraPos - world);
    vec3 l = -uLightDir;
    float shininess = mix(16.0, 64.0, metal), specular = mix(0.2, 1.2, metal);
    if (uKindGem == 1) { specular = 1.3; shininess = 90.0; }
    float highlight = pow(max(dot(n, normalize(l + v)), 0.0), shininess) * specular;
    float facing = max(dot(n, v), 0.0);
    float fresnel = schlick(facing);
    vec3 env = room(reflect(-v, n), uLightDir);
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    float paint = 1.0 - 0.7 * metal;
    float glow = iParams.w;
    // Metal mirrors the room in its own colour, more so in the light; toward grazing angles every
    // surface mirrors it in the room's colour.
    vec3 scale = mix(ambient * paint + env * (0.6 * metal * (1.0 - fresnel)), vec3(1.1 + 0.3 * facing), glow);
    vec3 scaleLit = (max(dot(n, l), 0.0) * vec3(1.0, 0.97, 0.9) * paint + env * (0.4 * metal * (1.0 - fresnel)) +
                     highlight * metal) * (1.0 - glow);
    vec3 add = mix(env * (fresnel * mix(0.15, 0.8, metal)), vec3(0.05), glow);
    float addLit = highlight * (1.0 - metal) * (1.0 - glow);
#ifdef COIN_FACES
    vScale = scale;
    vScaleLit = scaleLit;
    vAdd = add;
    vShadow.w = addLit;
#else
    // One colour over each part (chrome trim a bright, cool mirror): the whole light per corner.
    vec3 base = part == 5 ? vec3(0.78, 0.8, 0.84) : part == 1 ? iDetail.rgb : iColor.rgb;
    vShaded = toneMap(base * scale + add);
    vLit = toneMap(base * (scale + scaleLit) + add + addLit);
#endif
    biasShadow(n);
}
#endif

void main() {
    vec3 local = aPos;
#ifndef SHADOW_PASS
    vColor = iColor;
#endif
#ifdef SPARKS
    if (aPart > 3.5) {
        // A spark: flies out along its direction, slows, falls a little and shrinks with the burst's age.
        float p = clamp(iParams.y, 0.0, 1.0);
        float travel = 1.0 - (1.0 - p) * (1.0 - p);
        local = aPos * (1.0 - 0.6 * p) * (0.7 + 0.6 * abs(aUv.x)) + aNormal * (0.5 * travel) +
                vec3(0.0, -0.25 * p * p, 0.0);
        // Alike over each spark's triangles, so a flat value carries it.
        vColor.a *= 1.0 - p;
    }
    vSparkAt = aPos * (1.0 / SPARK_SIZE);
#endif
    vec4 p = vec4(local, 1.0);
    vec4 world = vec4(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p), 1.0);
#ifdef SHADOW_PASS
    gl_Position = uLightViewProjection * world;
#else
    vDetail = vec4(iDetail.rgb, aPart);
    vParams = vec4(iParams.x, iDetail.a, iParams.z, iParams.w);
    vShadow = vec4((uLightViewProjection * world).xyz * 0.5 + 0.5, 0.0);
#if defined(COIN_FACES) || defined(SPARKS)
    vUv = aUv;
#endif
#if defined(VERTEX_LIGHT)
    lightCorner(world.xyz, normalize(worldNormal(aNormal)));
#elif defined(PLAIN_SURFACE)
    lightPlain(normalize(worldNormal(aNormal)));
#else
    vWorld = world.xyz;
    vNormal = worldNormal(aNormal);
#endif
    gl_Position = uViewProjection * world;
#endif
}
)";

// Reads nothing from the vertex stage, so it links with the SHADOW_PASS variant, which declares no
// varyings. It leaves gl_FragDepth alone, so the depth that gets stored is the triangle's own; the
// white output carries no information about the scene.
const char* const kDepthFragment = R"(
precision highp float;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// shadowAt returns 1 for full light and 0 for full shadow. The corner-lit variants pass a bias of
// 0 because biasShadow already took it off vShadow.z; the per-pixel variant passes its normal and
// gets 0.0008 facing the light, up to 0.0028 at grazing angles. A renderer can raise the metal of
// its kind but not lower it, since the larger value wins. Mark 0 means a blank face, and marks
// wrap over eight cells, so 9 shows cell 1 again. With COIN_FACES the chrome test is the else of
// the coin branches: nothing may come between them.
const char* const kLitFragment = R"(
precision highp float;
precision highp int;
precision highp sampler2DShadow;

uniform vec3 uLightDir;
uniform vec3 uCameraPos;
uniform sampler2DShadow uShadowMap;
uniform sampler2D uMarks;
uniform int uUseShadows;
#ifdef PLAIN_SURFACE
// 1 where painted kinds are drawn from both sides: one program for both saves a software driver a
// compiled program's megabytes.
uniform int uTwoSided;
#endif
// What the mesh kind is made of when the renderer does not say: 0 paint to 1 polished metal; gems
// are glassy.
uniform float uKindMetal;
uniform int uKindGem;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;

layout(location = 0) out vec4 fragColor;



float shadowAt(float bias) {
#ifdef NO_SHADOW
    // Light added over the scene (sparks, flashes, the tap zone's glow) takes no shadow.
    return 1.0;
#endif
    if (uUseShadows == 0 || vParams.y < 0.5) return 1.0;
    vec3 p = vShadow.xyz;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    // Two filtered taps across a texel's diagonal, each comparing 2 x 2 texels: the edge of a shadow
    // fades over three texels instead of stepping from one to the next. (Four taps looked no softer
    // and doubled the frame on a software rasterizer.)
    vec2 texel = 0.6 / vec2(textureSize(uShadowMap, 0));
    float z = p.z - bias;
    return 0.5 * (texture(uShadowMap, vec3(p.xy + vec2(-texel.x, texel.y), z)) +
                  texture(uShadowMap, vec3(p.xy + vec2(texel.x, -texel.y), z)));
}

float shadowAt(vec3 n) {
    return shadowAt(0.0008 + 0.002 * (1.0 - clamp(dot(n, -uLightDir), 0.0, 1.0)));
}

#ifdef COIN_FACES
// The face symbols, baked as signed distances into one row of cells (see mark_atlas.cpp).
float markDistance(int mark, vec2 p) {
    vec2 t = vec2((float(mark - 1) + clamp(p.x * 0.5 + 0.5, 0.0, 1.0)) * 0.125, p.y * 0.5 + 0.5);
    return (texture(uMarks, t).r - 0.5) * (2.0 * MARK_RANGE);
}

float coverage(float d) {
    float w = max(fwidth(d), 1e-4);
    return 1.0 - smoothstep(-w, w, d);
}
#endif

void main() {
    int part = int(vDetail.w + 0.5);
#if defined(PLAIN_SURFACE) || (defined(VERTEX_LIGHT) && !defined(COIN_FACES))
#ifndef PLAIN_SURFACE
    if (part == 3) {
        fragColor = vec4(min(vDetail.rgb * 1.4 + 0.2, vec3(1.0)), 1.0);
        return;
    }
#endif
#ifdef PLAIN_SURFACE
    bool back = uTwoSided == 1 && !gl_FrontFacing;
    vec3 shaded = back ? vShadedBack : vShaded;
    vec3 lit = back ? vLitBack : vLit;
#else
    vec3 shaded = vShaded, lit = vLit;
#endif
    fragColor = vec4(mix(shaded, lit, shadowAt(0.0)), vColor.a);
#else
#ifdef SPARKS
    if (part == 4) {
        // A round glow with a hot core: on each face of the spark's solid the points nearer its
        // centre than 0.78 of a tip form a disc, which fades out toward its rim.
        // Confetti (a negative first seed) is a tiny coin drawn solid, a touch brighter than paint.
        if (vUv.x < 0.0) {
            fragColor = vec4(mix(vColor.rgb, vDetail.rgb, 0.35 * vUv.y) * 1.15, vColor.a);
            return;
        }
        float r = length(vSparkAt);
        float glow = 1.0 - smoothstep(0.58, 0.8, r);
        vec3 c = mix(vColor.rgb, vDetail.rgb, vUv.y) * (1.2 + 2.0 * (1.0 - smoothstep(0.57, 0.68, r)));
        fragColor = vec4(c, vColor.a * glow);
        return;
    }
#endif
    if (part == 3) {
        fragColor = vec4(min(vDetail.rgb * 1.4 + 0.2, vec3(1.0)), 1.0);
        return;
    }
    vec3 base = part == 1 ? vDetail.rgb : vColor.rgb;
    float metal = max(uKindMetal, vParams.z);
#ifdef COIN_FACES
    if (part == 2 && dot(vUv, vUv) > 1.0) {
        // The rim of a cheap coin, whose face runs out to the edge.
        part = 0;
    } else if (part == 2) {
        base = vColor.rgb * 0.82;
        float ring = abs(length(vUv) - 0.9) - 0.03;
        base = mix(base, vDetail.rgb, 0.45 * coverage(ring));
        int mark = int(vParams.x + 0.5);
        if (mark > 0) {
            float d = markDistance((mark - 1) - ((mark - 1) / 8) * 8 + 1, vUv);
            base = mix(base, vDetail.rgb, coverage(d));
            // The symbol stands in relief: the side of its edge that faces the light (from behind
            // the viewer, on screen from below) catches it, the other side falls into shade.
            vec2 g = vec2(dFdx(d), dFdy(d));
            float side = dot(g, vec2(-0.5, -0.85)) / max(length(g), 1e-6);
            base *= 1.0 + 0.5 * side * (1.0 - smoothstep(0.0, 0.08, abs(d)));
        }
    } else
#endif
    if (part == 5) {
        // Chrome trim: a bright, cool mirror whatever the body is made of.
        base = vec3(0.78, 0.8, 0.84);
        metal = 1.0;
    }
#ifdef VERTEX_LIGHT
    float shade = shadowAt(0.0);
    fragColor = vec4(toneMap(base * (vScale + shade * vScaleLit) + vAdd + shade * vShadow.w), vColor.a);
#else
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uCameraPos - vWorld);
    vec3 l = -uLightDir;
    float lit = shadowAt(n);
    float diffuse = max(dot(n, l), 0.0) * lit;
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);

    // Paint has a soft sheen; metal mirrors the room in its own colour with a tight highlight, more
    // so in the light; toward grazing angles every surface mirrors the room; gems sparkle.
    float shininess = mix(16.0, 64.0, metal), specular = mix(0.2, 1.2, metal);
    if (uKindGem == 1) { specular = 1.3; shininess = 90.0; }
    vec3 h = normalize(l + v);
    float highlight = pow(max(dot(n, h), 0.0), shininess) * specular * lit;
    vec3 highlightColor = mix(vec3(1.0), base * 1.2 + 0.1, metal);
    float facing = max(dot(n, v), 0.0);
    float fresnel = schlick(facing);
    vec3 env = room(reflect(-v, n), uLightDir) * (0.6 + 0.4 * lit);
    float paint = 1.0 - 0.7 * metal;
    vec3 color = base * (ambient + diffuse * vec3(1.0, 0.97, 0.9)) * paint +
                 base * env * (metal * (1.0 - fresnel)) + env * (fresnel * mix(0.15, 0.8, metal)) +
                 highlight * highlightColor;
    // Light of its own: glows whatever the lighting, a little brighter at the centre of a face.
    float glow = vParams.w;
    color = mix(color, base * (1.1 + 0.3 * facing) + 0.05, glow);
    fragColor = vec4(toneMap(color), vColor.a);
#endif
#endif
}
)";

// Builds its corners from gl_VertexID alone and needs no vertex buffer, but the draw must run over
// vertices 0, 1 and 2. Bit 0 moves x from -1 to 3 and bit 1 does the same for y: vertex 1 gives 1
// * 4 - 1 = 3 and 0 - 1 = -1. What lies beyond 1 is clipped away, and a single triangle leaves no
// diagonal seam across the picture as two would.
const char* const kSmoothVertex = R"(
precision highp float;
// One triangle that covers the viewport: corners (-1, -1), (3, -1), (-1, 3).
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) * 4) - 1.0, float((gl_VertexID & 2) * 2) - 1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// The contrast that counts as an edge grows with brightness: at a highest luma of 0.2 it is 0.04,
// at 1.0 it is 0.12. Take a level edge with luma 1 in both nw and ne and 0 in both sw and se:
// along is (-2, 0), damp is 0.0625, and the quotient -32 is clamped to -6 texels. near then
// samples one texel to either side and far adds samples three texels out, each of the four
// weighing a quarter. damp has a floor of 0.0078125, so the division holds where both differences
// are zero.
const char* const kSmoothFragment = R"(
precision highp float;
uniform sampler2D uView;
// One texel of the view, and one pixel of the window, in texture units.
uniform vec2 uTexel;
uniform vec2 uWindow;
layout(location = 0) out vec4 fragColor;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
    vec2 uv = gl_FragCoord.xy * uWindow;
    vec3 middle = texture(uView, uv).rgb;
    // The four diagonal neighbours tell whether an edge runs through here, and which way.
    vec3 nw = texture(uView, uv + vec2(-0.5, -0.5) * uTexel).rgb;
    vec3 ne = texture(uView, uv + vec2(0.5, -0.5) * uTexel).rgb;
    vec3 sw = texture(uView, uv + vec2(-0.5, 0.5) * uTexel).rgb;
    vec3 se = texture(uView, uv + vec2(0.5, 0.5) * uTexel).rgb;
    float lNw = luma(nw), lNe = luma(ne), lSw = luma(sw), lSe = luma(se), lM = luma(middle);
    float lowest = min(lM, min(min(lNw, lNe), min(lSw, lSe)));
    float highest = max(lM, max(max(lNw, lNe), max(lSw, lSe)));
    // Flat areas, and faint changes that are texture rather than edges, stay as they are.
    if (highest - lowest < max(0.04, highest * 0.12)) {
        fragColor = vec4(middle, 1.0);
        return;
    }
    // Across the edge is the direction of the steepest change; blend along the edge.
    vec2 along = vec2((lSw + lSe) - (lNw + lNe), (lNw + lSw) - (lNe + lSe));
    float damp = max((lNw + lNe + lSw + lSe) * 0.03125, 0.0078125);
    along = clamp(along / (min(abs(along.x), abs(along.y)) + damp), vec2(-6.0), vec2(6.0)) * uTexel;
    vec3 near = 0.5 * (texture(uView, uv - along * 0.1667).rgb + texture(uView, uv + along * 0.1667).rgb);
    vec3 far = 0.5 * near + 0.25 * (texture(uView, uv - along * 0.5).rgb + texture(uView, uv + along * 0.5).rgb);
    float lFar = luma(far);
    // The wider blend overshoots where the edge is short: keep the narrow one there.
    fragColor = vec4(lFar < lowest || lFar > highest ? near : far, 1.0);
}
)";

namespace {

// Returns a shader object that the caller must delete, or 0 on failure, with nothing left to free.
// error is written only on failure and otherwise keeps its old text, so callers have to test the
// returned value and not the string. A GL context must be current on the calling thread.
unsigned compileShader(GLenum type, const std::string& source, std::string& error) {
    unsigned shader = glCreateShader(type);
    const char* text = source.c_str();
    // The null length array tells GL to read up to the terminating zero, which c_str() provides.
    // GL copies the text during this call, so source need not outlive it.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    // Compile errors are not reported by glCompileShader itself; the status has to be asked for.
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zeroed so that it reads as an empty string even if GL writes no log. A longer log is cut
        // to 2047 characters and its terminator.
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("shader did not compile: ") + log;
        // The log belongs to the shader object, so it is fetched before the object goes.
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

// Compiles both stages and joins them. The result is a program the caller owns and must delete, or
// 0 with the reason in error; each failing path frees what was created before it. Names and types
// that disagree between the two stages surface here at the link, not when either one compiles, so
// both texts should be built with the same macros.
unsigned linkProgram(const std::string& vertex, const std::string& fragment, std::string& error) {
    // The vertex stage goes first, and a failure there ends the call, so error describes one stage
    // at a time even if both are broken.
    unsigned vs = compileShader(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    unsigned fs = compileShader(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        // The vertex shader is not attached to any program yet, so nothing else would free it.
        glDeleteShader(vs);
        return 0;
    }
    unsigned program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting an attached shader only marks it: GL keeps it until the program lets go of it.
    // Doing so before the status check covers success and failure alike, and later glDeleteProgram
    // releases the shaders too.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        // Copied out before glDeleteProgram, as the link log goes with the program.
        error = std::string("shader program did not link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace cp::shaders
