#pragma once
// GLSL of the 3D view, written for the common subset of GLSL 3.30 and GLSL ES 3.00: the renderer puts
// the version line (and SHADOW_PASS for the depth pass) in front.

#include <string>

namespace cp::shaders {

/// Compiles and links a program from full vertex and fragment sources (version line included); 0,
/// with what went wrong in `error`, when either does not compile or they do not link.
unsigned linkProgram(const std::string& vertex, const std::string& fragment, std::string& error);

/// What the vertex stage passes to the fragment stage, for both: put `#define VARYING out` (or `in`)
/// in front.
extern const char* const kSceneInterface;
/// The room metal mirrors and the Fresnel term, for both stages of the lit programs.
extern const char* const kRoomLight;
/// Per vertex: position, normal, face coordinates, surface part. Per instance: the model matrix's
/// rows, colour, detail colour (alpha: receives shadow), parameters (mark, age, metallic, emissive).
extern const char* const kSceneVertex;
/// The shadow map's pass writes depth only.
extern const char* const kDepthFragment;
/// One directional light with sky and ground ambient light, a filtered shadow tap, painted, metal,
/// chrome and glassy surfaces, coin face marks, glow and sparks.
extern const char* const kLitFragment;

/// The smoothing pass: one triangle over the window that reads the finished view (scaled up as
/// needed) and blends across the edges it finds by their contrast.
extern const char* const kSmoothVertex;
extern const char* const kSmoothFragment;

}  // namespace cp::shaders
