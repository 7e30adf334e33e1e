# The browser build (the web preset): Qt for WebAssembly's own toolchain file,
# which loads emscripten's, from the Qt that scripts/build-web.sh builds
# (TELVO_QT_WEB, its install prefix).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TELVO_QT_WEB)
if(NOT TELVO_QT_WEB OR NOT EXISTS ${TELVO_QT_WEB}/lib/cmake/Qt6/qt.toolchain.cmake)
    message(FATAL_ERROR "TELVO_QT_WEB (${TELVO_QT_WEB}) is no Qt for WebAssembly: "
        "build through scripts/build-web.sh")
endif()
# Debian's qt6-base (enable_skip_plugins.patch) makes Qt leave its plugins
# out of a program unless it asks for them, right for Debian's shared
# plugins, which Qt loads at run time; a static Qt has only the plugins
# linked in, and without the wasm platform plugin the program stops at start
# ("Could not find the Qt platform plugin "wasm""). Qt's own default, on.
set(QT_SKIP_AUTO_PLUGIN_INCLUSION OFF CACHE BOOL "Link Qt's static plugins into the program")
include(${TELVO_QT_WEB}/lib/cmake/Qt6/qt.toolchain.cmake)
