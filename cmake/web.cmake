# The browser build: the program as WebAssembly in a static page, the folder
# build/web/page that any web host serves (docs/web.md): index.html, the
# program's .js and .wasm, Qt's loader and the licences.
set(telvo_page ${CMAKE_BINARY_DIR}/page)

# The warnings the desktop builds with are GCC's: emscripten's Clang adds
# sign conversions to -Wconversion and hidden overloads to -Wall, which
# GCC's leave out. The browser build keeps the desktop's set.
target_compile_options(project_warnings INTERFACE -Wno-sign-conversion -Wno-overloaded-virtual)

# Loaded by the page's own script (web/index.html), under this name.
set_target_properties(torres-de-telvo PROPERTIES
    QT_WASM_EXPORT_NAME createTorresDeTelvo
    # The page sets Qt's environment (QT_IM_MODULE) through the module's ENV.
    QT_WASM_EXTRA_EXPORTED_METHODS ENV)

# Liberation Sans Narrow, the window's face, goes into the program: the page
# has no fonts of the system to take it from.
find_path(TELVO_NARROW_FONT_DIR LiberationSansNarrow-Regular.ttf
    PATHS /usr/share/fonts/truetype/liberation /usr/share/fonts/truetype/liberation-sans-narrow
    NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT TELVO_NARROW_FONT_DIR)
    message(FATAL_ERROR "Liberation Sans Narrow was not found (Debian 13: fonts-liberation-sans-narrow)")
endif()
# In rcc's first format, which holds no time stamps: the default one holds
# SOURCE_DATE_EPOCH (the commit's time), which a build tree kept from an older
# commit would not take again, as the faces never change.
qt_add_resources(torres-de-telvo telvo_fonts
    OPTIONS --format-version 1
    PREFIX /fonts
    BASE ${TELVO_NARROW_FONT_DIR}
    FILES ${TELVO_NARROW_FONT_DIR}/LiberationSansNarrow-Regular.ttf
          ${TELVO_NARROW_FONT_DIR}/LiberationSansNarrow-Bold.ttf)

# The licences beside the program: Qt's (LGPL-3.0, which builds on GPL-3.0's
# text), with the source it was built from, and the face's (SIL OFL 1.1, in
# its Debian copyright file).
set(telvo_qt_key ${TELVO_QT_WEB}/.telvo-build-key)
file(STRINGS ${telvo_qt_key} telvo_qt_source LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${telvo_qt_key})
string(REPLACE "qt6-base " "" telvo_qt_source_version "${telvo_qt_source}")
file(READ /usr/share/common-licenses/LGPL-3 telvo_lgpl)
file(READ /usr/share/common-licenses/GPL-3 telvo_gpl)
file(WRITE ${CMAKE_BINARY_DIR}/LICENSE-Qt.txt
    "This program contains Qt ${QT_VERSION} for WebAssembly (QtCore, QtGui, QtWidgets and\n"
    "the wasm platform plugin), linked statically, under the GNU Lesser General Public\n"
    "License version 3, below, followed by the GNU General Public License version 3 it\n"
    "builds on. It was built from Debian 13's qt6-base source package, version\n"
    "${telvo_qt_source_version} (apt-get source qt6-base=${telvo_qt_source_version}; also at\n"
    "https://sources.debian.org/src/qt6-base/${telvo_qt_source_version}/), with Debian's patches,\n"
    "by scripts/build-web.sh of this program's source, which also relinks the program.\n\n"
    "${telvo_lgpl}\n\n${telvo_gpl}")
configure_file(/usr/share/doc/fonts-liberation-sans-narrow/copyright
    ${CMAKE_BINARY_DIR}/LICENSE-LiberationSansNarrow.txt COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt COPYONLY)
# Debian's copyright files of what else is compiled in: Qt's bundled code
# (FreeType, HarfBuzz, libpng, zlib, PCRE2 and more) and emscripten's
# runtime (its libc, musl, and libc++).
configure_file(/usr/share/doc/qt6-base-dev/copyright
    ${CMAKE_BINARY_DIR}/LICENSE-Qt-Debian-copyright.txt COPYONLY)
configure_file(/usr/share/doc/emscripten/copyright
    ${CMAKE_BINARY_DIR}/LICENSE-emscripten-Debian-copyright.txt COPYONLY)

# The folder holds these files and nothing else.
set(telvo_page_sources
    ${CMAKE_BINARY_DIR}/qtloader.js
    ${PROJECT_SOURCE_DIR}/web/index.html
    ${CMAKE_BINARY_DIR}/LICENSE.txt
    ${CMAKE_BINARY_DIR}/LICENSE-Qt.txt
    ${CMAKE_BINARY_DIR}/LICENSE-LiberationSansNarrow.txt
    ${CMAKE_BINARY_DIR}/LICENSE-Qt-Debian-copyright.txt
    ${CMAKE_BINARY_DIR}/LICENSE-emscripten-Debian-copyright.txt)
set(telvo_page_files
    ${CMAKE_BINARY_DIR}/torres-de-telvo.js ${CMAKE_BINARY_DIR}/torres-de-telvo.wasm ${telvo_page_sources})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page.made
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${telvo_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${telvo_page}
    COMMAND ${CMAKE_COMMAND} -E copy ${telvo_page_files} ${telvo_page}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/page.made
    # The program's target: its .js and the .wasm made with it.
    DEPENDS torres-de-telvo ${telvo_page_sources}
    COMMENT "Putting the page together in ${telvo_page}"
    VERBATIM)
add_custom_target(web_page ALL DEPENDS ${CMAKE_BINARY_DIR}/page.made)

# The benchmark's anchor (web/anchor.cpp), not built unless asked for
# (cmake --build --preset web --target web_anchor): an empty window of the
# same size, in build/web/anchor/ with the same page and loader, under the
# program's file names.
qt_add_executable(web-anchor EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/web/anchor.cpp)
target_link_libraries(web-anchor PRIVATE Qt6::Widgets)
set_target_properties(web-anchor PROPERTIES
    OUTPUT_NAME torres-de-telvo
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/anchor-build
    QT_WASM_EXPORT_NAME createTorresDeTelvo
    QT_WASM_EXTRA_EXPORTED_METHODS ENV)
set(telvo_anchor ${CMAKE_BINARY_DIR}/anchor)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/anchor.made
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${telvo_anchor}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${telvo_anchor}
    COMMAND ${CMAKE_COMMAND} -E copy
        ${CMAKE_BINARY_DIR}/anchor-build/torres-de-telvo.js
        ${CMAKE_BINARY_DIR}/anchor-build/torres-de-telvo.wasm
        ${CMAKE_BINARY_DIR}/qtloader.js ${PROJECT_SOURCE_DIR}/web/index.html ${telvo_anchor}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/anchor.made
    DEPENDS web-anchor ${PROJECT_SOURCE_DIR}/web/index.html
    COMMENT "Putting the anchor's page together in ${telvo_anchor}"
    VERBATIM)
add_custom_target(web_anchor DEPENDS ${CMAKE_BINARY_DIR}/anchor.made)
