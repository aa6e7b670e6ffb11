#pragma once
// The platform's GL: OpenGL 3.3 core through epoxy on the desktop; WebGL 2
// (the OpenGL ES 3.0 API) on the web. Shaders keep to what both accept, and
// gl_shader_header() starts each with the version line of the one in use.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace vz {

inline const char* gl_shader_header() {
#ifdef __EMSCRIPTEN__
  return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
#else
  return "#version 330 core\n";
#endif
}

}  // namespace vz
