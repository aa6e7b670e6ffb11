# The web build (Emscripten): what the desktop finds as system packages comes
# from the toolchain or from a folder the build script prepares
# (VIRIVEZIR_WEB_DEPS: "include" with the header-only libraries, "imgui/src"
# with the UI library's sources). Library targets the desktop links stand
# for the browser's own facilities here, so the module definitions are the
# same on both.
set(VIRIVEZIR_WEB_DEPS "" CACHE PATH "Folder with the web build's header-only libraries and UI library sources")
if(NOT VIRIVEZIR_WEB_DEPS OR NOT EXISTS "${VIRIVEZIR_WEB_DEPS}/include/nlohmann/json.hpp")
  message(FATAL_ERROR "VIRIVEZIR_WEB_DEPS must name the folder tools/build-web.sh prepares")
endif()

# No ccache: it does not know emcc.
set(CMAKE_CXX_COMPILER_LAUNCHER "")
set(CMAKE_C_COMPILER_LAUNCHER "")

# The toolchain's C++ library lacks a few C++20 headers our sources use.
set(VZ_WEB_COMPAT ${CMAKE_SOURCE_DIR}/tools/web/compat)
# The compiler also warns that std::experimental coroutines will go: they are
# what this toolchain has.
add_compile_options(-fexceptions -mtail-call "SHELL:-isystem ${VZ_WEB_COMPAT}" -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -mtail-call)

function(vz_web_headers target)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${VIRIVEZIR_WEB_DEPS}/include"
                                             INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${VIRIVEZIR_WEB_DEPS}/include")
endfunction()
vz_web_headers(nlohmann_json::nlohmann_json)
vz_web_headers(glm::glm)
vz_web_headers(fmt::fmt)
set_property(TARGET fmt::fmt APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)
vz_web_headers(PkgConfig::STB)
# Facilities the browser provides: nothing to link.
foreach(t Threads::Threads CURL::libcurl OpenSSL::Crypto OpenSSL::SSL Boost::headers)
  add_library(${t} INTERFACE IMPORTED GLOBAL)
endforeach()

# The UI library, from its sources, with the WebGL 2 renderer back-end.
set(VZ_IMGUI ${VIRIVEZIR_WEB_DEPS}/imgui/src)
add_library(vz_web_imgui STATIC ${VZ_IMGUI}/imgui.cpp ${VZ_IMGUI}/imgui_draw.cpp ${VZ_IMGUI}/imgui_tables.cpp
                                ${VZ_IMGUI}/imgui_widgets.cpp ${VZ_IMGUI}/backends/imgui_impl_opengl3.cpp)
target_include_directories(vz_web_imgui SYSTEM PUBLIC ${VZ_IMGUI})
add_library(PkgConfig::IMGUI ALIAS vz_web_imgui)

# Window, GL, sockets, fetch and sound come from the toolchain's libraries.
add_library(vz_web_platform INTERFACE)
target_link_options(vz_web_platform INTERFACE -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -lwebsocket.js -sFETCH=1 -lopenal)
