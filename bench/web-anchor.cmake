# The anchor of the browser bench (bench/web_bench.py), in the browser build:
# an empty window of the program's size, compiled, linked and paged as the
# program is, in build/web/anchor (the program's own index.html and Qt's
# loader, the anchor's .js and .wasm under the program's names).
qt_add_executable(torres-empty-window-web ${PROJECT_SOURCE_DIR}/bench/webanchor.cpp)
target_link_libraries(torres-empty-window-web PRIVATE Qt6::Widgets project_warnings)
target_include_directories(torres-empty-window-web PRIVATE ${PROJECT_SOURCE_DIR}/display)
set_target_properties(torres-empty-window-web PROPERTIES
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
        ${CMAKE_BINARY_DIR}/qtloader.js ${PROJECT_SOURCE_DIR}/web/index.html
        ${telvo_anchor}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/anchor.made
    DEPENDS torres-empty-window-web torres-de-telvo ${PROJECT_SOURCE_DIR}/web/index.html
    COMMENT "Putting the bench's anchor page together in ${telvo_anchor}"
    VERBATIM)
add_custom_target(web_anchor ALL DEPENDS ${CMAKE_BINARY_DIR}/anchor.made)
