// The GUI's OpenGL back end: its shaders, font texture and buffers, and ImGui's triangles drawn in
// few batches.
#include "render/gui_layer.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "imgui.h"
#include "render/gl.hpp"
#include "render/shaders.hpp"

namespace cp {

namespace {

// The GUI's shaders. Positions are in window pixels; the projection maps them to the viewport.
constexpr const char* kGuiVertex = R"(
uniform mat4 projection;
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
out vec2 vUv;
FLAT out vec4 vColour;
void main() {
    vUv = uv;
    vColour = colour;
    gl_Position = projection * vec4(position, 0.0, 1.0);
}
)";
// Linked twice by makeGlObjects: with FLAT as "flat" the colour is taken from one vertex, with
// FLAT empty it is interpolated. The vertex shader gets the same header, because GLSL ES wants the
// qualifier to match on both sides.
constexpr const char* kGuiFragmentSolid = R"(
FLAT in vec4 vColour;
out vec4 outColour;
void main() { outColour = vColour; }
)";
constexpr const char* kGuiFragmentTextured = R"(
uniform sampler2D atlas;
in vec2 vUv;
in vec4 vColour;
out vec4 outColour;
void main() { outColour = vColour * texture(atlas, vUv); }
)";

// Boxes are {left, top, right, bottom}. The comparisons are strict, so {0, 0, 10, 10} and {10, 0,
// 20, 10} do not overlap; render widens each box by a pixel first, which makes such neighbours
// count as touching.
bool overlaps(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

}  // namespace

// Runs once from init, after the font atlas is built, with an OpenGL context current. A failure
// returns at once and leaves whatever was made in gl_, where freeGlObjects finds it.
Status GuiLayer::makeGlObjects(GlApi api) {
    // Opaque fills are one colour, so a flat colour (no interpolation) gives the same pixels; blended
    // untextured shapes (edges, outlines) vary in colour across a triangle.
    const std::string version =
        api == GlApi::Es ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    std::string error;
    const auto link = [&](const char* flat, const char* fragment) {
        // GLSL wants #version before anything else, so the define goes between the version line
        // and the shader's body.
        const std::string header = version + flat;
        return shaders::linkProgram(header + kGuiVertex, header + fragment, error);
    };
    gl_.flat = link("#define FLAT flat\n", kGuiFragmentSolid);
    gl_.smooth = link("#define FLAT\n", kGuiFragmentSolid);
    gl_.textured = link("#define FLAT\n", kGuiFragmentTextured);
    if (!gl_.flat || !gl_.smooth || !gl_.textured)
        return Status::failure("the GUI's " + error, "update the graphics driver");
    gl_.flatProjection = glGetUniformLocation(gl_.flat, "projection");
    gl_.smoothProjection = glGetUniformLocation(gl_.smooth, "projection");
    gl_.texturedProjection = glGetUniformLocation(gl_.textured, "projection");
    gl_.texturedSampler = glGetUniformLocation(gl_.textured, "atlas");

    glGenVertexArrays(1, &gl_.vao);
    glGenBuffers(1, &gl_.vertices);
    glGenBuffers(1, &gl_.indices);
    // Only the vertex array and the array buffer need saving here: the index buffer binding
    // belongs to the vertex array, so it comes back with it.
    GLint boundVao = 0, boundBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &boundBuffer);
    glBindVertexArray(gl_.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gl_.vertices);
    // Must follow glBindVertexArray, as the vertex array records this binding; render relies on it
    // when it uploads indices and draws.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl_.indices);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    const auto stride = static_cast<GLsizei>(sizeof(ImDrawVert));
    // Each pointer remembers the buffer bound to GL_ARRAY_BUFFER now. The numbers 0, 1 and 2 are
    // the layout locations in kGuiVertex, and the offsets follow ImDrawVert.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, uv)));
    // Normalised bytes: a channel of 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(static_cast<GLuint>(boundVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(boundBuffer));

    // The atlas holds only coverage: one channel, read as white with that coverage for alpha.
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* coverage = nullptr;
    int w = 0, h = 0;
    // The pixels belong to the atlas and last until ClearTexData, so the upload has to come before
    // that call.
    io.Fonts->GetTexDataAsAlpha8(&coverage, &w, &h);
    if (!coverage) return Status::failure("the font atlas is empty", "check that there is memory to spare");
    GLint bound = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGenTextures(1, &gl_.font);
    glBindTexture(GL_TEXTURE_2D, gl_.font);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are w single bytes with no padding. Under an alignment of 4, a width of 510 would be
    // read as 512 bytes a row and each row would slide further sideways.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
    // A texel with coverage 128 is sampled as (1, 1, 1, 0.5), so the textured shader's product
    // keeps the vertex colour and scales only its alpha.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
#ifdef __EMSCRIPTEN__
    // WebGL 2 has no texture swizzle: there the atlas is white texels with the coverage for alpha.
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4, 255);
    // The vector starts at 255 throughout, so only each texel's fourth byte needs writing.
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) rgba[i * 4 + 3] = coverage[i];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
#endif
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    // ImGui copies this id into its commands, but render binds gl_.font for every textured batch
    // and does not read it. An image with a texture of its own would need a new batch key.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(gl_.font)));
    // Neither CPU copy of the atlas is needed once it is uploaded, nor the font file each size was
    // read from (2.3 MB).
    io.Fonts->ClearTexData();
    // The font data goes with this, so any further size has to be added in init before the atlas
    // is built.
    io.Fonts->ClearInputData();
    return {};
}

// Takes a partly made set too: names still 0 are skipped, and clearing gl_ at the end makes a
// second call do nothing. The OpenGL context must still be current.
void GuiLayer::freeGlObjects() {
    for (GLuint program : {gl_.flat, gl_.smooth, gl_.textured})
        if (program) glDeleteProgram(program);
    if (gl_.vao) glDeleteVertexArrays(1, &gl_.vao);
    if (gl_.vertices) glDeleteBuffers(1, &gl_.vertices);
    if (gl_.indices) glDeleteBuffers(1, &gl_.indices);
    if (gl_.font) glDeleteTextures(1, &gl_.font);
    gl_ = {};
}

// Called before the first batch and again at each reset callback. It ends with blending on and the
// textured program in use; render's current and blending variables assume exactly that, so change
// them together.
void GuiLayer::setRenderState() const {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha gets its own factors so that coverage adds up: 0.5 drawn over 0.5 gives 0.5 + 0.5 *
    // 0.5 = 0.75. With GL_SRC_ALPHA there too it would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The projection flips y and so turns the winding round; with culling on, the GUI could
    // vanish.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, width_, height_);
    // Window pixels, y down, onto the viewport.
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // Stored column by column: x becomes 2x/w - 1 and y becomes 1 - 2y/h. In a window 800 wide, x
    // = 0, 400 and 800 land on -1, 0 and 1, and y = 0 lands on 1, the top. setWindowSize keeps
    // both divisors at 1 or more.
    const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    // A uniform is set on the program in use, so each program is selected in turn to get its
    // projection. The textured one comes last because it must stay selected.
    glUseProgram(gl_.flat);
    glUniformMatrix4fv(gl_.flatProjection, 1, GL_FALSE, projection);
    glUseProgram(gl_.smooth);
    glUniformMatrix4fv(gl_.smoothProjection, 1, GL_FALSE, projection);
    glUseProgram(gl_.textured);
    glUniformMatrix4fv(gl_.texturedProjection, 1, GL_FALSE, projection);
    glUniform1i(gl_.texturedSampler, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gl_.font);
    glBindVertexArray(gl_.vao);
    // The array buffer binding is not part of the vertex array, and render's vertex upload goes to
    // whatever is bound here.
    glBindBuffer(GL_ARRAY_BUFFER, gl_.vertices);
}

// Works in four steps: sort triangles into runs and batches, gather the indices batch by batch,
// save the OpenGL state, then upload, draw and restore. Runs and batches point into the draw
// lists, so they hold only for this call's data.
void GuiLayer::render(const ImDrawData& data) {
    // Counts batches drawn here, not what callbacks draw, and is reset before the early return so
    // that an empty frame reports 0.
    drawCalls_ = 0;
    if (data.TotalVtxCount <= 0) return;
    // Runs of triangles of one kind, in drawing order, each put into a batch of its kind. A run may
    // join an earlier batch of its kind when it misses every run drawn in later batches, so the
    // picture is the same as drawing in order; a callback (a mesh icon) is a wall nothing moves across.
    batches_.clear();
    runs_.clear();
    // ImGui gives untextured shapes this one texture coordinate at their vertices, which is how
    // they are told from text.
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    // fillSpans_ and widgetStarts_ are index positions in this list alone, so for the other lists
    // they are ignored.
    const ImDrawList* background = ImGui::GetBackgroundDrawList();
    // First batch a run may still join; batches before it lie behind a callback.
    std::size_t wall = 0;
    // Vertices of all earlier lists. The lists share one vertex buffer, so each index is shifted
    // by this much.
    unsigned vertexBase = 0;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        const ImDrawVert* vtx = list.VtxBuffer.Data;
        const ImDrawIdx* idx = list.IdxBuffer.Data;
        const bool spans = &list == background;
        // Both cursors only move forward, which works because the spans, the starts and the
        // triangles all come in rising index order.
        std::size_t span = 0, widgetStart = 0;
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback) {
                // The wall is set just past this batch, so later runs neither join nor cross it.
                batches_.push_back({Fill::Callback, 0, 0, {}, &list, &cmd});
                wall = batches_.size();
                continue;
            }
            const ImVec4& c = cmd.ClipRect;
            if (c.z <= c.x || c.w <= c.y) continue;
            // Kind of the triangle whose first index is at t. Asking twice for the same t gives
            // the same answer, but t must not go backwards, since the span cursor moves on.
            auto kindOf = [&](unsigned t) {
                const ImDrawVert& a = vtx[cmd.VtxOffset + idx[t]];
                const ImDrawVert& b = vtx[cmd.VtxOffset + idx[t + 1]];
                const ImDrawVert& d = vtx[cmd.VtxOffset + idx[t + 2]];
                auto isWhite = [&white](const ImDrawVert& v) {
                    return v.uv.x == white.x && v.uv.y == white.y;
                };
                if (!isWhite(a) || !isWhite(b) || !isWhite(d)) return Fill::Textured;
                while (spans && span < fillSpans_.size() && fillSpans_[span].second <= t) ++span;
                // With spans [0, 6) and [30, 36), the triangle at 3 is in the first; at 6 the
                // cursor moves to the second, which starts later, so that triangle is in neither
                // and counts as Solid.
                const bool inSpan = spans && span < fillSpans_.size() && fillSpans_[span].first <= t;
                // Outlines and edges stay in one blended run: many small runs would be many draws.
                if (!inSpan || a.col != b.col || b.col != d.col) return Fill::Solid;
                // Opaque runs are drawn with blending off, so only an alpha of exactly 255 will
                // do.
                return ((a.col >> IM_COL32_A_SHIFT) & 0xFF) == 0xFF ? Fill::Opaque : Fill::Flat;
            };
            const unsigned end = cmd.IdxOffset + cmd.ElemCount;
            for (unsigned t = cmd.IdxOffset; t + 2 < end;) {
                const Fill kind = kindOf(t);
                const unsigned first = t;
                // A run ends where the next widget starts, so that its bounds stay tight.
                while (spans && widgetStart < widgetStarts_.size() && widgetStarts_[widgetStart] <= t)
                    ++widgetStart;
                // The start found is past t and must lie between whole triangles, which puts stop
                // at t + 3 or later. The loop below then takes at least one triangle, and the
                // outer loop depends on that to end.
                const unsigned stop = spans && widgetStart < widgetStarts_.size()
                                          ? std::min(end, widgetStarts_[widgetStart])
                                          : end;
                std::array<float, 4> bounds{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
                for (; t + 2 < stop && kindOf(t) == kind; t += 3)
                    for (unsigned k = 0; k < 3; ++k) {
                        const ImVec2 p = vtx[cmd.VtxOffset + idx[t + k]].pos;
                        bounds = {std::min(bounds[0], p.x), std::min(bounds[1], p.y),
                                  std::max(bounds[2], p.x), std::max(bounds[3], p.y)};
                    }
                // A pixel away counts as touching: edges share the pixels they straddle.
                bounds = {std::max(bounds[0], c.x) - 1, std::max(bounds[1], c.y) - 1,
                          std::min(bounds[2], c.z) + 1, std::min(bounds[3], c.w) + 1};
                // The run goes into the last batch of its kind that is drawn after every run it touches.
                // Past a few thousand runs the check would cost more than it saves: runs then only
                // join the last batch.
                std::size_t after = wall;
                // Each run is compared with all earlier ones, so the work grows with the square of
                // their number.
                if (runs_.size() > 2048)
                    after = std::max(wall, batches_.empty() ? std::size_t{0} : batches_.size() - 1);
                else
                    for (const Run& r : runs_)
                        if (r.batch >= after && overlaps(r.bounds, bounds)) after = r.batch;
                // Here after is the latest batch holding a run this one touches, or the wall.
                // Joining that very batch is fine, as runs within a batch keep their drawing
                // order. The size of batches_ stands for no match.
                std::size_t target = batches_.size();
                // Visits batches from the last down to after itself: with 5 batches and after = 2,
                // that is 4, 3, 2. Two buttons side by side thus share draws: the second fill
                // passes over the first label's batch to join the first fill. Did it touch that
                // label, after would be the label's batch and the fill would start a new one.
                for (std::size_t k = batches_.size(); k-- > after;) {
                    const Batch& b = batches_[k];
                    // A batch is drawn under one scissor box, so the clips must be equal, not
                    // merely overlap.
                    if (b.fill == kind && b.clip[0] == c.x && b.clip[1] == c.y && b.clip[2] == c.z &&
                        b.clip[3] == c.w) {
                        target = k;
                        break;
                    }
                }
                if (target == batches_.size())
                    batches_.push_back({kind, 0, 0, {c.x, c.y, c.z, c.w}, &list, nullptr});
                // For now count is the batch's total; the pass below turns it into a position.
                batches_[target].count += t - first;
                runs_.push_back({static_cast<unsigned>(target), vertexBase + cmd.VtxOffset, first, t - first,
                                 idx, bounds});
            }
        }
        vertexBase += static_cast<unsigned>(list.VtxBuffer.Size);
    }

    // Each batch's indices together, its runs in drawing order.
    unsigned total = 0;
    // Running sum: counts of 6, 3 and 9 give first = 0, 6 and 9 and a total of 18. Each count goes
    // back to 0 to serve as a write cursor and has its old value again once the runs are copied.
    for (Batch& b : batches_) {
        b.first = total;
        total += b.count;
        b.count = 0;
    }
    indices_.resize(total);
    for (const Run& r : runs_) {
        Batch& b = batches_[r.batch];
        unsigned* out = indices_.data() + b.first + b.count;
        // Added up in 32 bits, so the result may pass what ImDrawIdx can hold.
        for (unsigned i = 0; i < r.count; ++i) out[i] = r.vertexBase + r.source[r.first + i];
        b.count += r.count;
    }

    // What the 3D renderer left bound is put back afterwards.
    GLint program = 0, vao = 0, buffer = 0, texture = 0, activeTexture = 0, viewport[4], scissor[4];
    GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0, equationRgb = 0,
          equationAlpha = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    // The active unit is read before unit 0 is selected, so that the texture saved next is unit
    // 0's, the one setRenderState replaces.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equationRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equationAlpha);
    // The switches setRenderState changes; one added there belongs here too.
    const GLenum switches[] = {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST};
    GLboolean enabled[std::size(switches)];
    for (std::size_t i = 0; i < std::size(switches); ++i) enabled[i] = glIsEnabled(switches[i]);

    setRenderState();
    // Comes after setRenderState, which binds the buffer. Passing null asks for fresh storage each
    // frame, so the driver need not wait for draws still reading the old contents.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.TotalVtxCount * sizeof(ImDrawVert)), nullptr,
                 GL_STREAM_DRAW);
    GLintptr offset = 0;
    // Same list order as the loop that summed vertexBase; any other order would point the indices
    // at the wrong vertices.
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        const auto bytes = static_cast<GLsizeiptr>(list.VtxBuffer.Size * sizeof(ImDrawVert));
        glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, list.VtxBuffer.Data);
        offset += bytes;
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(unsigned)),
                 indices_.data(), GL_STREAM_DRAW);

    GLuint current = gl_.textured;
    bool blending = true;
    for (const Batch& b : batches_) {
        if (b.fill == Fill::Callback) {
            if (b.callback->UserCallback == ImDrawCallback_ResetRenderState) {
                setRenderState();
                current = gl_.textured;
                blending = true;
            } else {
                // Such a callback may leave other programs and bindings behind, and nothing here
                // notices. It must be followed by a reset callback, as drawMeshIcon does.
                b.callback->UserCallback(b.list, b.callback);
            }
            continue;
        }
        if (b.count == 0) continue;
        // Opaque and Flat share a program and differ only in blending, which is switched
        // separately.
        const GLuint wanted = b.fill == Fill::Opaque || b.fill == Fill::Flat ? gl_.flat
                              : b.fill == Fill::Solid                        ? gl_.smooth
                                                                             : gl_.textured;
        if (wanted != current) glUseProgram(current = wanted);
        if ((b.fill != Fill::Opaque) != blending) {
            blending = !blending;
            if (blending)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
        }
        // Scissor boxes count from the bottom: in a window 1000 high, a clip from y = 100 to 300
        // becomes y = 700 with height 200.
        glScissor(static_cast<int>(b.clip[0]), static_cast<int>(static_cast<float>(height_) - b.clip[3]),
                  static_cast<int>(b.clip[2] - b.clip[0]), static_cast<int>(b.clip[3] - b.clip[1]));
        glDrawElements(
            GL_TRIANGLES, static_cast<GLsizei>(b.count), GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(b.first) * sizeof(unsigned)));
        ++drawCalls_;
    }

    for (std::size_t i = 0; i < std::size(switches); ++i)
        if (enabled[i])
            glEnable(switches[i]);
        else
            glDisable(switches[i]);
    glBlendEquationSeparate(static_cast<GLenum>(equationRgb), static_cast<GLenum>(equationAlpha));
    glBlendFuncSeparate(static_cast<GLenum>(blendSrcRgb), static_cast<GLenum>(blendDstRgb),
                        static_cast<GLenum>(blendSrcAlpha), static_cast<GLenum>(blendDstAlpha));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    glUseProgram(static_cast<GLuint>(program));
    // Rebound while unit 0 is still active; the caller's unit is selected only after that.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glBindVertexArray(static_cast<GLuint>(vao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
}

}  // namespace cp
