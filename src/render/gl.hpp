#pragma once
// The one place the renderer takes OpenGL from: libepoxy on the desktop, the OpenGL ES 3.0 headers
// of WebGL 2 in a browser build. Everything drawn keeps to what both have.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
// What desktop OpenGL names differently. Timer queries are no part of WebGL 2; the window asks for
// them only on desktop OpenGL, so these never run.
#define GL_TIME_ELAPSED 0x88BF
inline void glGetQueryObjectiv(GLuint, GLenum, GLint* params) {
    *params = 0;
}
inline void glGetQueryObjectui64v(GLuint, GLenum, GLuint64* params) {
    *params = 0;
}
inline void glClearDepth(double depth) {
    glClearDepthf(static_cast<GLfloat>(depth));
}
#else
#include <epoxy/gl.h>
#endif
