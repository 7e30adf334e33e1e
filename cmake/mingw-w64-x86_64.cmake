# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread and Qt need). Used for building Qt itself
# (scripts/build-qt-windows.sh) and, by the windows preset, for the program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TELVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TELVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TELVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TELVO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TELVO_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TELVO_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${TELVO_MINGW_TRIPLE}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${TELVO_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot (and from the Qt for
# Windows given in CMAKE_PREFIX_PATH); programs run at build time come from
# the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TELVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Qt for Windows to build against (the windows preset names it).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TELVO_QT_WINDOWS)
if(TELVO_QT_WINDOWS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${TELVO_QT_WINDOWS})
    list(APPEND CMAKE_PREFIX_PATH ${TELVO_QT_WINDOWS})
endif()
