# The Windows zip and installer, made with CPack: scripts/package.sh build/windows.
# The Debian package is built from debian/ (dpkg-buildpackage or sbuild).
set(CPACK_PACKAGE_NAME torres-de-telvo)
set(CPACK_PACKAGE_VENDOR ${TELVO_VENDOR})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Solves the three-tower disc puzzle and plays the solution back")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop program: choose 1 to 10 discs and a speed, press Inici, and it lists "
    "the whole solution of the three-tower disc puzzle and plays it back move by move.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The project has no mail address, and invents none: the packages name the
# project as their maintainer, with an empty address. Whoever publishes them
# may name themselves with -DTELVO_PACKAGE_MAINTAINER="NAME <ADDRESS>".
set(TELVO_PACKAGE_MAINTAINER "${TELVO_VENDOR} <>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_CONTACT ${TELVO_PACKAGE_MAINTAINER})

# The same bytes from every build of one commit, whatever the build folder,
# its file system, the time, the time zone, the locale and the umask: cpack
# reads CPackOptions.cmake first, which sets the packages' time
# (SOURCE_DATE_EPOCH, cmake/SourceDateEpoch.cmake) and the time zone; every
# folder in the packages gets the same mode; CPackFileSystem.cmake puts the
# files of the zip and the installer in sorted order.
configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake.in
    ${CMAKE_BINARY_DIR}/CPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackOptions.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackFileSystem.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackFileSystem.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
