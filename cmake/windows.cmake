# The Windows build (cross-compiled with MinGW-w64, the windows preset): the
# executable's icon and version resource, the DLLs and plugins installed beside
# it, the Wine runner of the tests, and the zip and NSIS installer CPack makes.

# The icon, made at build time from the scalable one in data/.
find_program(TELVO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TELVO_ICOTOOL icotool REQUIRED)
set(TELVO_ICO ${CMAKE_BINARY_DIR}/torres-de-telvo.ico)
set(icon_svg ${PROJECT_SOURCE_DIR}/data/${TELVO_APP_ID}.svg)
set(icon_pngs)
set(icon_commands)
foreach(size 16 32 48 256)
    set(png ${CMAKE_BINARY_DIR}/icon/torres-de-telvo-${size}.png)
    list(APPEND icon_pngs ${png})
    list(APPEND icon_commands
        COMMAND ${TELVO_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${icon_svg})
endforeach()
list(GET icon_pngs 3 icon_png_256)
list(REMOVE_AT icon_pngs 3)
add_custom_command(OUTPUT ${TELVO_ICO}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icon
    ${icon_commands}
    # The 256-pixel image is kept as PNG inside the icon, as Windows expects.
    COMMAND ${TELVO_ICOTOOL} --create --output=${TELVO_ICO} ${icon_pngs} --raw=${icon_png_256}
    DEPENDS ${icon_svg}
    COMMENT "Making the Windows icon from ${TELVO_APP_ID}.svg"
    VERBATIM)

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TELVO_COPYRIGHT REGEX "^Copyright ")
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/torres-de-telvo.rc.in
    ${CMAKE_BINARY_DIR}/torres-de-telvo.rc @ONLY)
target_sources(torres-de-telvo PRIVATE ${CMAKE_BINARY_DIR}/torres-de-telvo.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/torres-de-telvo.rc PROPERTIES
    OBJECT_DEPENDS ${TELVO_ICO})

# Where the DLLs the program loads come from: Qt's own, and the MinGW runtime
# of the compiler that built them.
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(TELVO_QT_BIN_DIR ${qt_core_dll} DIRECTORY)
get_filename_component(TELVO_QT_PLUGIN_DIR ${TELVO_QT_BIN_DIR}/../plugins ABSOLUTE)
set(TELVO_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "The MinGW runtime ${dll} was not found (${CMAKE_CXX_COMPILER})")
    endif()
    list(APPEND TELVO_RUNTIME_DLLS ${path})
endforeach()

# Debian's MinGW runtime DLLs carry their debugging information; the packages
# get stripped copies.
set(stripped_runtime_dlls)
foreach(dll ${TELVO_RUNTIME_DLLS})
    get_filename_component(name ${dll} NAME)
    set(stripped ${CMAKE_BINARY_DIR}/runtime/${name})
    add_custom_command(OUTPUT ${stripped}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/runtime
        COMMAND ${CMAKE_STRIP} --strip-debug -o ${stripped} ${dll}
        DEPENDS ${dll}
        VERBATIM)
    list(APPEND stripped_runtime_dlls ${stripped})
endforeach()
add_custom_target(runtime_dlls ALL DEPENDS ${stripped_runtime_dlls})

# Installed beside the executable: exactly the DLLs it loads, the platform
# plugin and the style plugin of Qt's default Windows style. The Windows
# platform plugin loads OpenGL only when asked to, which this program never is.
install(FILES
    ${TELVO_QT_BIN_DIR}/Qt6Core.dll
    ${TELVO_QT_BIN_DIR}/Qt6Gui.dll
    ${TELVO_QT_BIN_DIR}/Qt6Widgets.dll
    ${stripped_runtime_dlls}
    DESTINATION .)
install(FILES ${TELVO_QT_PLUGIN_DIR}/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${TELVO_QT_PLUGIN_DIR}/styles/qwindowsvistastyle.dll DESTINATION styles)

# Tests run under Wine, finding the same DLLs and plugins in place.
set(wine_dll_path)
foreach(dir ${TELVO_QT_BIN_DIR} ${TELVO_RUNTIME_DLLS})
    if(NOT IS_DIRECTORY ${dir})
        get_filename_component(dir ${dir} DIRECTORY)
    endif()
    string(REPLACE "/" "\\" dir "Z:${dir}")
    list(APPEND wine_dll_path ${dir})
endforeach()
list(REMOVE_DUPLICATES wine_dll_path)
list(JOIN wine_dll_path ";" TELVO_WINE_DLL_PATH)
string(REPLACE "/" "\\" TELVO_WINE_PLUGIN_PATH "Z:${TELVO_QT_PLUGIN_DIR}")
set(font_dir /usr/share/fonts/truetype/liberation)
if(NOT IS_DIRECTORY ${font_dir})
    message(FATAL_ERROR "${font_dir} is missing: the tests under Wine need the Liberation fonts")
endif()
string(REPLACE "/" "\\" TELVO_WINE_FONT_DIR "Z:${font_dir}")
set(TELVO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

# Packages: a portable zip and a 64-bit NSIS installer, both made from the
# install rules above (cpack in the build directory).
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_FILE_NAME torres-de-telvo-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Torres de Telvo")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Torres de Telvo")
# The Start-menu shortcut, in a folder of the program's name; it shows the
# executable's own icon.
set(CPACK_PACKAGE_EXECUTABLES torres-de-telvo "Torres de Telvo")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_DISPLAY_NAME "Torres de Telvo")
set(CPACK_NSIS_PACKAGE_NAME "Torres de Telvo")
set(CPACK_NSIS_MUI_ICON ${TELVO_ICO})
set(CPACK_NSIS_MUI_UNIICON ${TELVO_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME torres-de-telvo.exe)
# A 64-bit installer into the 64-bit Program Files: NSIS's default stub is
# 32-bit, and a 64-bit program belongs in the 64-bit folder.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
