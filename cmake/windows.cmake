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

set(TELVO_MANIFEST ${CMAKE_BINARY_DIR}/torres-de-telvo.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/torres-de-telvo.manifest.in ${TELVO_MANIFEST} @ONLY)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TELVO_COPYRIGHT REGEX "^Copyright ")
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/torres-de-telvo.rc.in
    ${CMAKE_BINARY_DIR}/torres-de-telvo.rc @ONLY)
target_sources(torres-de-telvo PRIVATE ${CMAKE_BINARY_DIR}/torres-de-telvo.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/torres-de-telvo.rc PROPERTIES
    OBJECT_DEPENDS "${TELVO_ICO};${TELVO_MANIFEST}")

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
        # Stripping writes the PE time stamp again: the packages' time.
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${TELVO_SOURCE_DATE_EPOCH}
            ${CMAKE_STRIP} --strip-debug -o ${stripped} ${dll}
        DEPENDS ${dll}
        VERBATIM)
    list(APPEND stripped_runtime_dlls ${stripped})
endforeach()
add_custom_target(runtime_dlls ALL DEPENDS ${stripped_runtime_dlls})

# The licences of everything in the packages, in licenses/ beside the
# program: the program's own, and those of Qt and of the MinGW runtime, taken
# from Debian's files on the build machine (the packages the DLLs come from).
set(licence_dir ${CMAKE_BINARY_DIR}/licenses)
file(MAKE_DIRECTORY ${licence_dir})
foreach(licence GPL-3 LGPL-3)
    if(NOT EXISTS /usr/share/common-licenses/${licence})
        message(FATAL_ERROR "/usr/share/common-licenses/${licence} is missing (Debian's base-files)")
    endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${licence_dir}/LICENSE.txt COPYONLY)
configure_file(/usr/share/common-licenses/GPL-3 ${licence_dir}/GPL-3.0.txt COPYONLY)
configure_file(/usr/share/common-licenses/LGPL-3 ${licence_dir}/LGPL-3.0.txt COPYONLY)

# telvo_debian_copyright(<variable> <file>): the Debian copyright file of the
# package that installed <file>, and that package's name and version.
function(telvo_debian_copyright out file)
    file(REAL_PATH ${file} file)
    execute_process(COMMAND dpkg-query --search ${file}
        OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:,]+)(:[a-z0-9]+)?: ")
        message(FATAL_ERROR "No Debian package owns ${file}, so its licence cannot be found")
    endif()
    set(package ${CMAKE_MATCH_1})
    execute_process(COMMAND dpkg-query --show --showformat=\${Version} ${package}
        OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(copyright /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${copyright})
        message(FATAL_ERROR "${copyright} is missing: the licence of ${file} is in it")
    endif()
    set(${out} ${copyright} ${package} ${version} PARENT_SCOPE)
endfunction()

# The GCC Runtime Library Exception (libstdc++ and libgcc: GPL-3.0 with it),
# as Debian's copyright file of the runtime quotes it in full.
list(GET TELVO_RUNTIME_DLLS 0 libstdcxx_dll)
telvo_debian_copyright(gcc_copyright ${libstdcxx_dll})
list(GET gcc_copyright 0 gcc_copyright_file)
file(READ ${gcc_copyright_file} text)
string(FIND "${text}" "GCC RUNTIME LIBRARY EXCEPTION" start)
set(last_words "copyleft\nrequirements of the license of GCC.\n")
string(FIND "${text}" "${last_words}" end)
if(start LESS 0 OR end LESS start)
    message(FATAL_ERROR "${gcc_copyright_file} does not quote the GCC Runtime Library Exception")
endif()
string(LENGTH "${last_words}" length)
math(EXPR length "${end} + ${length} - ${start}")
string(SUBSTRING "${text}" ${start} ${length} exception)
file(WRITE ${licence_dir}/GCC-Runtime-Library-Exception-3.1.txt "${exception}")

# winpthreads (libwinpthread-1.dll): its paragraphs of Debian's copyright file
# of mingw-w64, with the texts of the licences they name.
list(GET TELVO_RUNTIME_DLLS 2 winpthread_dll)
telvo_debian_copyright(mingw_copyright ${winpthread_dll})
list(GET mingw_copyright 0 mingw_copyright_file)
list(GET mingw_copyright 1 mingw_package)
list(GET mingw_copyright 2 mingw_version)
file(READ ${mingw_copyright_file} text)
set(winpthreads_files "Files: mingw-w64-libraries/winpthreads/")
string(FIND "${text}" "${winpthreads_files}" start)
if(start LESS 0)
    message(FATAL_ERROR "${mingw_copyright_file} has no paragraph for winpthreads")
endif()
string(SUBSTRING "${text}" ${start} -1 rest)
set(winpthreads "")
# One paragraph at a time, as long as they are winpthreads' own.
while(rest MATCHES "^${winpthreads_files}")
    string(FIND "${rest}" "\n\n" end)
    if(end LESS 0)
        set(winpthreads "${winpthreads}${rest}\n")
        break()
    endif()
    math(EXPR end "${end} + 2")
    string(SUBSTRING "${rest}" 0 ${end} paragraph)
    string(SUBSTRING "${rest}" ${end} -1 rest)
    set(winpthreads "${winpthreads}${paragraph}")
endwhile()
string(REGEX MATCHALL "\nLicense: [^\n]+" names "\n${winpthreads}")
list(REMOVE_DUPLICATES names)
foreach(name ${names})
    # A stand-alone licence paragraph: the name alone on its line, then the text.
    string(FIND "${text}" "\n${name}\n " at)
    if(at LESS 0)
        continue()
    endif()
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${text}" ${at} -1 paragraph)
    string(FIND "${paragraph}" "\n\n" end)
    if(end GREATER_EQUAL 0)
        string(SUBSTRING "${paragraph}" 0 ${end} paragraph)
    endif()
    set(winpthreads "${winpthreads}${paragraph}\n\n")
endforeach()
string(REGEX REPLACE "[ \t]*\n([ \t]*\n)+" "\n\n" winpthreads "${winpthreads}")
file(WRITE ${licence_dir}/winpthreads.txt
    "winpthreads, the POSIX threads of MinGW-w64 (libwinpthread-1.dll), as Debian's\n"
    "copyright file of ${mingw_package} ${mingw_version} gives its licence:\n\n"
    "${winpthreads}")

# Qt: Debian's copyright file of the qt6-base source that Qt for Windows was
# built from (scripts/build-qt-windows.sh records its version), and a notice of
# what is included, where its source is and how to replace it.
get_filename_component(qt_prefix ${TELVO_QT_BIN_DIR} DIRECTORY)
file(STRINGS ${qt_prefix}/.telvo-build-key qt_build_key LIMIT_COUNT 2)
list(GET qt_build_key 0 qt_source)
list(GET qt_build_key 1 TELVO_QT_COMPILER)
if(NOT qt_source MATCHES "^qt6-base (.+)$")
    message(FATAL_ERROR "${qt_prefix} was not built by scripts/build-qt-windows.sh")
endif()
set(TELVO_QT_DEBIAN_VERSION ${CMAKE_MATCH_1})
set(TELVO_QT_VERSION ${Qt6Core_VERSION})
# (libqt6core6, which the Linux build's qt6-base-dev brings, is of that source.)
set(qt_copyright_file /usr/share/doc/libqt6core6/copyright)
execute_process(COMMAND dpkg-query --show --showformat=\${Version} libqt6core6
    OUTPUT_VARIABLE qt_copyright_version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT qt_copyright_version STREQUAL TELVO_QT_DEBIAN_VERSION OR NOT EXISTS ${qt_copyright_file})
    message(FATAL_ERROR "Qt for Windows was built from qt6-base ${TELVO_QT_DEBIAN_VERSION}, "
        "but ${qt_copyright_file} is of '${qt_copyright_version}': build Qt for Windows again")
endif()
configure_file(${qt_copyright_file} ${licence_dir}/Qt-Debian-copyright.txt COPYONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/Qt-NOTICE.txt.in ${licence_dir}/Qt.txt @ONLY)
install(DIRECTORY ${licence_dir}/ DESTINATION licenses)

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
# The installer's name, with the version: its window's title and its pages
# name it ("Torres de Telvo 1.0.0 Setup"), and so does the line at the foot of
# every page. The Start-menu folder keeps the program's name alone.
set(CPACK_NSIS_PACKAGE_NAME "Torres de Telvo ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON ${TELVO_ICO})
set(CPACK_NSIS_MUI_UNIICON ${TELVO_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME torres-de-telvo.exe)
# A 64-bit installer into the 64-bit Program Files: NSIS's default stub is
# 32-bit, and a 64-bit program belongs in the 64-bit folder.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# The settings below are NSIS script, handed on as written.
set(CPACK_VERBATIM_VARIABLES ON)
set(uninstall_key "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}")
set(version_quad ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(nsis_defines
    "Target amd64-unicode"
    # No file's time goes into the installer: the installed files get the
    # time of installing, and the same commit makes the same installer.
    "SetDateSave off"
    "!define MUI_STARTMENUPAGE_DEFAULTFOLDER \"${CPACK_PACKAGE_INSTALL_DIRECTORY}\""
    # (CPack's own branding setting trims the text, which makensis on Linux cannot.)
    "BrandingText \"Torres de Telvo ${PROJECT_VERSION}\""
    # The installer's own version resource.
    "VIProductVersion ${version_quad}"
    "VIFileVersion ${version_quad}"
    "VIAddVersionKey /LANG=1033 ProductName \"Torres de Telvo\""
    "VIAddVersionKey /LANG=1033 ProductVersion ${PROJECT_VERSION}"
    "VIAddVersionKey /LANG=1033 FileVersion ${PROJECT_VERSION}"
    "VIAddVersionKey /LANG=1033 FileDescription \"Torres de Telvo ${PROJECT_VERSION} Setup\""
    "VIAddVersionKey /LANG=1033 CompanyName \"${TELVO_VENDOR}\""
    "VIAddVersionKey /LANG=1033 LegalCopyright \"${TELVO_COPYRIGHT}. MIT License.\""
    # The uninstaller leaves no key of the vendor's behind once the
    # program's own is gone (the Start-menu page keeps its folder in it).
    "Function un.onUninstSuccess"
    "  DeleteRegKey /ifempty SHCTX \"Software\\${TELVO_VENDOR}\""
    "FunctionEnd")
list(JOIN nsis_defines "\n" CPACK_NSIS_DEFINES)
# Windows reads NoModify and NoRepair as numbers (DWORD); CPack writes strings.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS
    "WriteRegDWORD SHCTX \"${uninstall_key}\" NoModify 1\n  WriteRegDWORD SHCTX \"${uninstall_key}\" NoRepair 1")
