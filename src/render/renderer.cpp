/*
 * Sets up the OpenGL objects, then turns a scene into a finished frame or a single icon. init must
 * succeed first: it links the programs and gives each mesh slot one vertex array per draw group,
 * and draw then fills those groups' instance buffers afresh each frame. A frame runs in a fixed
 * order: aim fixes the view, gather sorts out what is seen, the shadow map is drawn, then opaque,
 * see-through and additive groups, and last the view is stretched into the window if it had its
 * own target. Programs, buffers and textures are shared between draw and drawIcon, so both set the
 * state they rely on and undo most of it at the end. All of it needs the OpenGL context current on
 * the calling thread.
 */
#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/camera.hpp"
#include "platform/scene.hpp"
#include "render/gl.hpp"
#include "render/mark_atlas.hpp"
#include "render/renderer_parts.hpp"
#include "render/shaders.hpp"

namespace cp {

using namespace render_parts;

// A sphere of size (2, 5, 5) is drawn at (2, 2, 2); y and z are ignored. Other kinds keep all
// three.
Vec3 drawnSize(const MeshRenderer& renderer) {
    // A sphere's size is its diameter in x, as for its collider.
    if (renderer.mesh == MeshKind::Sphere) return {renderer.size.x, renderer.size.x, renderer.size.x};
    return renderer.size;
}

Mat4 rendererModel(const MeshRenderer& renderer) {
    const GameObject& o = renderer.gameObject();
    return modelFrom(renderer, o.lossyScale(), o.rotation());
}

Renderer::~Renderer() {
    // A renderer that was never initialised makes no OpenGL calls here, so it can be destroyed
    // without a context.
    if (!ready_) return;
    for (auto& m : meshes_) {
        glDeleteVertexArrays(kGroups, m.vao);
        glDeleteBuffers(kGroups, m.instanceBuffer);
        glDeleteBuffers(1, &m.vertexBuffer);
        glDeleteBuffers(1, &m.indexBuffer);
    }
    for (const Program* p : {&lit_, &vertexLit_, &smallCoin_, &burst_, &plain_, &depth_})
        glDeleteProgram(p->id);
    if (smoothing_.id) glDeleteProgram(smoothing_.id);
    if (smoothing_.vao) glDeleteVertexArrays(1, &smoothing_.vao);
    releaseViewTarget();
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
    if (markTexture_) glDeleteTextures(1, &markTexture_);
}

Status Renderer::init(GlApi api) {
    api_ = api;
    softwareRasterizer_ = isSoftwareRasterizer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // GLSL wants the version directive before anything else, so this string must stay at the front
    // of each shader. The two constants come from the C++ side, so the shaders cannot drift from
    // the code that uses the same values.
    const std::string version = std::string(api == GlApi::Es ? "#version 300 es\n" : "#version 330 core\n") +
                                "#define MARK_RANGE " + std::to_string(kMarkRange) + "\n#define SPARK_SIZE " +
                                std::to_string(kSparkSize) + "\n";
    std::string error;
    // Links one variant of the scene shader; the defines pick its paths. On failure the id is 0
    // and the error text is filled, and the chain of || below stops there, so the reported error
    // belongs to the first program that failed.
    const auto link = [&](Program& p, const char* defines, const char* fragment) {
        // The same interface text goes into both stages: VARYING becomes "out" in the vertex
        // shader and "in" in the fragment shader, so the two declarations match.
        const std::string common = version + defines;
        p.id = shaders::linkProgram(
            common + "#define VARYING out\n" + shaders::kSceneInterface + shaders::kRoomLight +
                shaders::kSceneVertex,
            common + "#define VARYING in\n" + shaders::kSceneInterface + shaders::kRoomLight + fragment,
            error);
        return p.id != 0;
    };
    // Coins close up share the lit program: only coins have faces, so other pieces never take that
    // path, and a software driver saves a compiled program's megabytes.
    if (!link(lit_, "#define COIN_FACES 1\n", shaders::kLitFragment) ||
        !link(vertexLit_, "#define VERTEX_LIGHT 1\n", shaders::kLitFragment) ||
        !link(smallCoin_, "#define COIN_FACES 1\n#define VERTEX_LIGHT 1\n", shaders::kLitFragment) ||
        !link(burst_, "#define SPARKS 1\n#define NO_SHADOW 1\n", shaders::kLitFragment) ||
        !link(plain_, "#define PLAIN_SURFACE 1\n", shaders::kLitFragment) ||
        !link(depth_, "#define SHADOW_PASS 1\n", shaders::kDepthFragment))
        return Status::failure(error,
                               "update the graphics driver; the game needs OpenGL 3.3 or OpenGL ES 3.0");
    // A variant without a given uniform gets -1 for it, and OpenGL ignores a write to location -1.
    // That is why one Program layout serves all six.
    for (Program* p : {&lit_, &vertexLit_, &smallCoin_, &burst_, &plain_, &depth_}) {
        p->viewProjection = glGetUniformLocation(p->id, "uViewProjection");
        p->lightViewProjection = glGetUniformLocation(p->id, "uLightViewProjection");
        p->lightDir = glGetUniformLocation(p->id, "uLightDir");
        p->cameraPos = glGetUniformLocation(p->id, "uCameraPos");
        p->shadowMap = glGetUniformLocation(p->id, "uShadowMap");
        p->useShadows = glGetUniformLocation(p->id, "uUseShadows");
        p->twoSided = glGetUniformLocation(p->id, "uTwoSided");
        p->kindMetal = glGetUniformLocation(p->id, "uKindMetal");
        p->kindGem = glGetUniformLocation(p->id, "uKindGem");
        p->ambientSky = glGetUniformLocation(p->id, "uAmbientSky");
        p->ambientGround = glGetUniformLocation(p->id, "uAmbientGround");
        p->marks = glGetUniformLocation(p->id, "uMarks");
    }

    // Undoes slot = kind + variant * kMeshKindCount. If there were 10 kinds, slot 23 would be kind
    // 3, variant 2: the Cheap mesh, or for a Part the machine part numbered 2.
    for (int slot = 0; slot < kSlots; ++slot) {
        const auto kind = static_cast<MeshKind>(slot % kMeshKindCount);
        const int variant = slot / kMeshKindCount;
        GeneratedMesh mesh;
        if (kind == MeshKind::Part)
            mesh = generateMachinePart(variant);
        else if (variant >= kLodCount)
            continue;
        else
            mesh = variant == static_cast<int>(MeshLod::Cheap)        ? generateCheapMesh(kind)
                   : variant == static_cast<int>(MeshLod::RoundCheap) ? generateRoundCheapMesh(kind)
                   : variant == static_cast<int>(MeshLod::Medium)     ? generateMediumMesh(kind)
                                                                      : generateMesh(kind);
        MeshBuffers& m = meshes_[slot];
        m.indexCount = static_cast<int>(mesh.indices.size());
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            const float* at = mesh.vertices[i].position;
            const Bounds point{{at[0], at[1], at[2]}, {at[0], at[1], at[2]}};
            // The box starts from the first vertex, not from the default Bounds, so a mesh that
            // lies away from the origin does not get whatever the default holds mixed into its
            // box.
            m.bounds = i == 0 ? point : m.bounds.united(point);
        }
        glGenBuffers(1, &m.vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, m.vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
                     mesh.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m.indexBuffer);
        glGenBuffers(kGroups, m.instanceBuffer);
        // One vertex array per group, because a vertex array remembers which instance buffer its
        // attributes read. Changing group is then a single bind, with no attributes to set again.
        glGenVertexArrays(kGroups, m.vao);
        for (int g = 0; g < kGroups; ++g) {
            glBindVertexArray(m.vao[g]);
            // The index buffer binding is part of the vertex array's state, so it has to be made
            // after the vertex array is bound, once for each group.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indexBuffer);
            // The groups share one index buffer, so its data is sent only once. It waits until
            // here because a core context needs a bound vertex array for this buffer target.
            if (g == 0)
                glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                             static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                             mesh.indices.data(), GL_STATIC_DRAW);
            // glVertexAttribPointer records the buffer bound at the time of the call. The mesh's
            // vertices must be bound for locations 0 to 3 and the instance buffer for those from 4
            // on; mixing up the order would read the wrong data without an error.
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
            glBindBuffer(GL_ARRAY_BUFFER, m.instanceBuffer[g]);
            const GLsizei istride = kInstanceFloats * sizeof(float);
            // location, components, first float
            // Six vec4 from location 4: the model's rows, colour, detail, parameters.
            for (int a = 0; a < kInstanceFloats / 4; ++a) {
                // For a = 5 this is location 9, whose four floats start 5 * 4 * 4 = 80 bytes into
                // the instance.
                const auto location = static_cast<GLuint>(4 + a);
                glEnableVertexAttribArray(location);
                glVertexAttribPointer(
                    location, 4, GL_FLOAT, GL_FALSE, istride,
                    reinterpret_cast<void*>(static_cast<std::size_t>(a) * 4 * sizeof(float)));
                // A divisor of 1 moves the attribute on once per instance instead of once per
                // vertex.
                glVertexAttribDivisor(location, 1);
            }
        }
        // Unbound so that a later index buffer bind cannot change the last vertex array.
        glBindVertexArray(0);
    }
    // Kept for shaders linked after init, which need the same first lines.
    shaderVersion_ = version;
    // Failing to build the shadow map is not an error: the game goes on without shadows.
    if (!buildShadowTarget()) shadows_ = false;
    buildMarkAtlas();
    // OpenGL holds an error until it is read, so one check here covers the setup calls above. It
    // also picks up an error left by code that ran before init.
    ready_ = glGetError() == GL_NO_ERROR;
    if (!ready_)
        return Status::failure("OpenGL reported an error while setting up the renderer",
                               "update the graphics driver, or try --gles");
    return Status::ok();
}

void Renderer::buildMarkAtlas() {
    const std::vector<std::uint8_t> texels = bakeMarkAtlas();
    glGenTextures(1, &markTexture_);
    glBindTexture(GL_TEXTURE_2D, markTexture_);
    // Rows are tightly packed single bytes. With the default alignment of 4, a row of 6 texels
    // would be read as 8 and the following rows would slip sideways.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kMarkCount * kMarkCell, kMarkCell, 0, GL_RED, GL_UNSIGNED_BYTE,
                 texels.data());
    // Back to OpenGL's default, which other texture uploads may count on.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Must follow the upload of level 0, from which the smaller levels are made. The minifying
    // filter below needs the full chain, or the texture counts as incomplete.
    glGenerateMipmap(GL_TEXTURE_2D);
    // Mipmaps keep the symbol of a small, far coin from shimmering; one level at a time is enough.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Renderer::shake(float seconds, float amplitude) {
    // There is no clock here, so the shake is only noted; the next aim() stamps its start with
    // that frame's time. A second call before then replaces the first.
    shakePending_ = true;
    // aim() divides by this, so it must stay above zero.
    shakeSeconds_ = std::max(seconds, 0.01f);
    shakeAmplitude_ = amplitude;
}

void Renderer::setLitUniforms(const Mat4& viewProjection, Vec3 eye, Vec3 lightDir, bool useShadows) {
    // Uniform values belong to a program and go to the one in use, so each program is selected and
    // given its own copy. depth_ is not among them.
    for (const Program* p : {&plain_, &burst_, &smallCoin_, &lit_, &vertexLit_}) {
        glUseProgram(p->id);
        glUniformMatrix4fv(p->viewProjection, 1, GL_FALSE, viewProjection.m);
        glUniformMatrix4fv(p->lightViewProjection, 1, GL_FALSE, lightViewProjection_.m);
        glUniform3f(p->lightDir, lightDir.x, lightDir.y, lightDir.z);
        glUniform3f(p->cameraPos, eye.x, eye.y, eye.z);
        glUniform3f(p->ambientSky, 0.42f, 0.45f, 0.55f);
        glUniform3f(p->ambientGround, 0.18f, 0.16f, 0.15f);
        glUniform1i(p->useShadows, useShadows ? 1 : 0);
        if (p->twoSided >= 0) glUniform1i(p->twoSided, 0);
        // A sampler holds a texture unit's number, not a texture's name: the shadow map is on unit
        // 0 and the marks on unit 1, as bound below.
        glUniform1i(p->shadowMap, 0);
        if (p->marks >= 0) glUniform1i(p->marks, 1);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, markTexture_);
    // Unit 0 is left active, which the unbinding at the end of draw() and drawIcon() relies on.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
}

Camera* Renderer::aim(Scene& scene, int width, int height, double realTime) {
    lastRealTime_ = realTime;
    if (shakePending_) {
        // Cleared by the first aim() of a frame, so the second one, made by draw() with the same
        // time, keeps the same start and gets the same view.
        shakePending_ = false;
        shakeStarted_ = realTime;
        shakeEnds_ = realTime + shakeSeconds_;
    }
    Camera* camera = Camera::main(scene);
    // An empty window would make the aspect a division by zero. The matrix then stays as it was in
    // the last good frame.
    if (!camera || width <= 0 || height <= 0) return camera;
    const GameObject& camObject = camera->gameObject();
    cameraRotation_ = camObject.rotation();
    const Vec3 right = cameraRotation_ * Vec3{1, 0, 0}, up = cameraRotation_ * Vec3{0, 1, 0};
    cameraPos_ = camObject.position();
    if (realTime < shakeEnds_) {
        float t = static_cast<float>(realTime - shakeStarted_);
        // The swing fades in a straight line: with 0.25 s and 0.12 units, halfway at t = 0.125 it
        // is 0.06. The two different frequencies below keep the camera from moving along one
        // straight line.
        float a = shakeAmplitude_ * std::max(0.0f, 1.0f - t / shakeSeconds_);
        cameraPos_ += right * (a * std::sin(t * 83.0f)) + up * (0.8f * a * std::sin(t * 71.0f + 1.3f));
    }
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // The rightmost matrix applies first: world to view, then view to clip space.
    viewProjection_ =
        Mat4::perspective(camera->verticalFieldOfView(aspect), aspect, camera->nearClip, camera->farClip) *
        Mat4::view(cameraPos_, cameraRotation_);
    return camera;
}

namespace {
// OpenGL ES has only the float form; desktop OpenGL 3.3 is sure to have only the double one.
void clearDepthTo(GlApi api, float depth) {
    if (api == GlApi::Es)
        glClearDepthf(depth);
    else
        glClearDepth(depth);
}
}  // namespace

void Renderer::clearView(unsigned fbo, int width, int height, Color background) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
    // glClear leaves depth untouched while depth writes are off, so they are turned on first.
    glDepthMask(GL_TRUE);
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::draw(Scene& scene, int width, int height, double realTime) {
    // Reset before any early return, so a frame that draws nothing reports no draws or triangles.
    stats_ = {};
    // The projection is the window's: the view keeps its shape at any scale.
    Camera* camera = aim(scene, width, height, realTime);
    Color background = camera ? camera->background : Color{0.08f, 0.09f, 0.14f, 1};
    const bool drawn = ready_ && camera && width > 0 && height > 0;
    // Below a scale of 1, or to be smoothed, the view goes to its own target, brought into the window
    // at the end; under MSAA it is drawn into the multisampled twin and resolved into it.
    const PixelBlock view = scaledViewSize(width, height, viewScale_);
    frameAntialiasing_ = chooseAntialiasing(antialiasing_, softwareRasterizer_);
    // If the smoothing pass cannot be linked, the frame goes on unsmoothed, and antialiasing()
    // reports Off.
    if (frameAntialiasing_ == Antialiasing::Fxaa && !readySmoothing()) frameAntialiasing_ = Antialiasing::Off;
    const bool ownTarget = (view.w != width || view.h != height) || frameAntialiasing_ != Antialiasing::Off;
    // If the target cannot be made, scaled is false and the view goes straight into the window at
    // full size. At 1080 x 1920 and scale 0.5 that means 1080 x 1920 pixels instead of 540 x 960.
    const bool scaled = drawn && ownTarget && ensureViewTarget(view.w, view.h);
    const bool multisampled = scaled && msaaFbo_ != 0;
    const unsigned viewFbo = multisampled ? msaaFbo_ : scaled ? viewFbo_ : 0;
    const int viewWidth = scaled ? view.w : width, viewHeight = scaled ? view.h : height;
    stats_.viewWidth = viewWidth;
    stats_.viewHeight = viewHeight;
    // scaled needs drawn, so viewFbo is 0 here: the window itself gets the background colour
    // rather than keeping an old picture.
    if (!drawn) {
        clearView(viewFbo, viewWidth, viewHeight, background);
        return;
    }

    const Quat camRotation = cameraRotation_;
    const Vec3 right = camRotation * Vec3{1, 0, 0}, up = camRotation * Vec3{0, 1, 0};
    const Vec3 forward = camRotation * Vec3{0, 0, 1};
    // Pixels across per unit of size at unit depth: what the level of detail is chosen by, in the
    // pixels really drawn.
    const float pixelScale = onScreenPixels(
        1.0f, 1.0f, camera->verticalFieldOfView(static_cast<float>(width) / static_cast<float>(height)),
        viewHeight);
    // The light comes over the viewer's left shoulder, so shadows fall away from the camera.
    Vec3 flatForward{forward.x, 0, forward.z};
    // A camera looking straight down has no horizontal forward part to normalize. Its up vector
    // then lies flat and points to the top of the screen, so it stands in.
    if (flatForward.length() < 1e-4f) flatForward = up;
    // For a level camera looking along z this is (0.3, -1, 0.55) before normalizing and about
    // (0.25, -0.85, 0.47) after. It turns with the camera, so it is worked out each frame.
    lightDir_ = (Vec3{0, -1, 0} + flatForward.normalized() * 0.55f + right * 0.3f).normalized();
    gather(scene, cameraPos_, forward, pixelScale, height);

    const bool useShadows = shadows_ && haveBounds_;
    if (useShadows) {
        Vec3 center = sceneBounds_.center();
        // Half the diagonal gives a sphere around the whole box: 6 x 2 x 3 has a diagonal of 7 and
        // a radius of 3.5. The floor of 0.5 keeps the light's view from shrinking to nothing.
        float radius = std::max(sceneBounds_.size().length() * 0.5f, 0.5f);
        // The up hint must not be parallel to the view direction, or the rotation is undefined; a
        // nearly vertical light takes z instead of y.
        Quat lightRotation =
            lookRotation(lightDir_, std::fabs(lightDir_.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0});
        // From two radii back, the scene's sphere lies between 1 and 3 radii away, inside the
        // depth range of 0.5 to 3.5 used below.
        Vec3 eye = center - lightDir_ * (radius * 2.0f);
        lightViewProjection_ =
            Mat4::orthographic(radius, radius, radius * 0.5f, radius * 3.5f) * Mat4::view(eye, lightRotation);
        // Must run before the shadow pass, which takes its viewport from shadowSize_, and before
        // setLitUniforms, so that drawing the map and looking it up use the same narrowed matrix.
        fitShadowWindow();
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // View space is left-handed, so outward faces wind clockwise on screen.
    glFrontFace(GL_CW);
    // glClear obeys the scissor, so a rectangle left on would limit the clears of the shadow map
    // and the view.
    glDisable(GL_SCISSOR_TEST);

    if (useShadows) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, shadowSize_.w, shadowSize_.h);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the casters slightly away from the light, so a lit surface does not shade itself
        // through rounding in the depth map. It is switched off after the pass so the colour
        // passes keep true depths.
        glPolygonOffset(1.5f, 2.0f);
        glDisable(GL_BLEND);
        for (int k = 0; k < kSlots; ++k)
            if (!instanceData_[kCasters][k].empty()) uploadInstances(kCasters, k);
        drawCasters();
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // Cleared once the shadow pass is sent, so a software rasterizer draws the shadow map while the
    // view is cleared and set up.
    clearView(viewFbo, viewWidth, viewHeight, background);
    if (!hidden_.empty()) {
        // Nearest depth under what hides the view: every surface fails the depth test there, so the
        // rasterizer shades none of those pixels.
        glEnable(GL_SCISSOR_TEST);
        clearDepthTo(api_, 0.0f);
        for (const PixelBlock& hidden : hidden_) {
            const PixelBlock b = hiddenInView(hidden, width, height, viewWidth, viewHeight);
            if (b.w <= 0 || b.h <= 0) continue;
            // Blocks count rows from the top, OpenGL from the bottom: in a view 960 high, a block
            // at y = 100 with h = 50 starts at row 810.
            glScissor(b.x, viewHeight - b.y - b.h, b.w, b.h);
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        // The clear depth is lasting state. Left at 0, the next clear of the shadow map, the view
        // or an icon would make nearly everything fail the depth test.
        clearDepthTo(api_, 1.0f);
        glDisable(GL_SCISSOR_TEST);
    }

    // The rasterizer draws the shadow map meanwhile.
    orderForView();
    for (int g = 0; g < kGroups; ++g)
        for (int k = 0; k < kSlots; ++k) {
            // The casters were uploaded before the shadow pass, and skipping them here also keeps
            // them out of the instance count.
            if (g == kCasters || instanceData_[g][k].empty()) continue;
            stats_.instances += static_cast<int>(instanceData_[g][k].size() / kInstanceFloats);
            uploadInstances(g, k);
        }
    // Comes after the shadow pass, since that used another program and the shadow map must be
    // complete before it is read.
    setLitUniforms(viewProjection_, cameraPos_, lightDir_, useShadows);
    // Opaque surfaces need no blending.
    glDisable(GL_BLEND);
    drawGroup(kOpaque);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // See-through pieces are still tested against the opaque depth but do not write their own, so
    // one cannot cut away another drawn after it.
    glDepthMask(GL_FALSE);
    drawGroup(kSeeThrough);
    // Sparks and flashes add light and hide nothing behind them.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_CULL_FACE);
    // Painted kinds among them are lit from both sides and take no shadow.
    glUseProgram(plain_.id);
    // These two values stay in the program until setLitUniforms sets them again, which both draw()
    // and drawIcon() do before using it.
    glUniform1i(plain_.twoSided, 1);
    glUniform1i(plain_.useShadows, 0);
    drawGroup(kAdditive);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The next frame clears the shadow map before clearView turns depth writes on, so leaving them
    // off here would keep the old shadows in the map.
    glDepthMask(GL_TRUE);
    // Stretched over the window, which needs no clearing first; the GUI goes over it.
    if (multisampled) resolveSamples();
    if (scaled) stretch(width, height);
    // The rasterizer starts on the 3D view while the GUI is sent.
    glFlush();

    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
}

void Renderer::drawIcon(const IconLook& look, int x, int y, int w, int h, float seconds) {
    if (!ready_ || w <= 0 || h <= 0) return;
    const int kind = static_cast<int>(look.mesh);
    // The kind is used as an index into meshes_ below, so a value outside the range draws nothing.
    if (kind < 0 || kind >= kMeshKindCount) return;
    GLint viewport[4];
    // The viewport is read back and restored at the end, because the caller is in the middle of
    // drawing its own GUI.
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    // A viewport does not limit glClear, only the scissor does. Without it the depth clear would
    // reach beyond the icon. Colour is not cleared, so the GUI shows around the piece.
    glScissor(x, y, w, h);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);

    // A three-quarter view from above, the piece turning slowly.
    const Quat turn = Quat::axisAngle({0, 1, 0}, seconds * 40.0f) * Quat::axisAngle({1, 0, 0}, 20.0f);
    // The eye is about 2.73 units from the piece, where a 30 degree view is about 1.46 units high.
    // That leaves a margin around a coin 1.2 across.
    const Vec3 eye{0, 1.3f, -2.4f};
    const Quat view = lookRotation((Vec3{0, 0, 0} - eye).normalized(), {0, 1, 0});
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const Mat4 vp = Mat4::perspective(30.0f, aspect, 0.1f, 10.0f) * Mat4::view(eye, view);
    Vec3 size{1, 1, 1};
    if (look.mesh == MeshKind::Coin) size = {1.2f, 0.18f, 1.2f};
    const Mat4 model = Mat4::trs({}, turn, size);
    float instance[kInstanceFloats];
    writeInstance(instance, model, look.color, look.detail, static_cast<float>(look.mark), 1.0f,
                  look.metallic, 0.0f, false);

    MeshBuffers& m =
        meshes_[kind + (look.mesh == MeshKind::Part ? machinePartOf(look.mark) : 0) * kMeshKindCount];
    // Borrows the casters' buffer of this mesh. By then the frame's shadow pass has used it, and
    // draw() uploads the casters again before the next one.
    glBindBuffer(GL_ARRAY_BUFFER, m.instanceBuffer[kCasters]);
    // Fresh storage for each icon, so drawing one never waits for the last.
    glBufferData(GL_ARRAY_BUFFER, sizeof instance, instance, GL_STREAM_DRAW);
    // The storage now holds one instance, so the recorded capacity has to shrink with it; the old
    // figure would claim room that is gone.
    m.instanceCapacity[kCasters] = 1;
    // Overwrites the frame's camera and light in all the lit programs, which is harmless after the
    // 3D view is drawn, as draw() sets them anew each frame.
    setLitUniforms(vp, eye, Vec3{0.35f, -0.8f, 0.45f}.normalized(), false);
    const Program& program = look.mesh == MeshKind::Burst ? burst_ : lit_;
    glUseProgram(program.id);
    glUniform1f(program.kindMetal, kindMetal(look.mesh));
    glUniform1i(program.kindGem, look.mesh == MeshKind::Gem ? 1 : 0);
    glBindVertexArray(m.vao[kCasters]);
    // The null pointer is an offset of 0 into the index buffer remembered by the vertex array, not
    // a missing argument.
    glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, 1);
    glBindVertexArray(0);

    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace cp
