#pragma once
// The one place the renderer takes OpenGL from: libepoxy on the desktop, the OpenGL ES 3.0 headers
// of WebGL 2 in a browser build. Everything drawn keeps to what both have.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
