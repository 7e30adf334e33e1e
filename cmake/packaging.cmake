# Packages made with CPack; in a release build: scripts/package.sh build/release -G DEB
set(CPACK_PACKAGE_NAME torres-de-telvo)
set(CPACK_PACKAGE_VENDOR ${TELVO_VENDOR})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Solves the three-tower disc puzzle and plays the solution back")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop program: choose 1 to 10 discs and a speed, press Inici, and it lists "
    "the whole solution of the three-tower disc puzzle and plays it back move by move.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# The same bytes from every build of one commit, whatever the build folder,
# its file system, the time, the time zone, the locale and the umask: cpack
# reads CPackOptions.cmake first, which sets the packages' time
# (SOURCE_DATE_EPOCH, cmake/SourceDateEpoch.cmake) and the time zone; every
# folder in the packages gets the same mode; CPackFileSystem.cmake puts the
# files of the zip and the installer in sorted order and makes the .deb's
# Installed-Size independent of the file system.
configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake.in
    ${CMAKE_BINARY_DIR}/CPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackOptions.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackFileSystem.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackFileSystem.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The project has no mail address, and invents none: the maintainer is the
# project, by name, with an empty address. Debian wants an address there;
# the package says so to lintian (data/lintian-overrides). Whoever publishes
# the packages may name themselves with -DTELVO_PACKAGE_MAINTAINER="NAME <ADDRESS>".
set(TELVO_PACKAGE_MAINTAINER "${TELVO_VENDOR} <>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_CONTACT ${TELVO_PACKAGE_MAINTAINER})

# Debian: the Qt 6 libraries the executable links against become Depends,
# worked out by dpkg-shlibdeps from the installed binary.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its windowing plugins at run time, so no library dependency names
# them; without them the window cannot open. Debian only recommends them.
# qt6-qpa-plugins holds the X11 one, qt6-wayland the Wayland one: on a Wayland
# desktop without XWayland the program starts only with qt6-wayland, so it is
# a dependency too, not a recommendation that an installation without
# recommends leaves out. (The window's Wayland size hints use Qt's platform
# interface, which holds only for the Qt the program was built against;
# dpkg-shlibdeps adds the qt6-base-abi of that Qt by itself.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
# A game, in /usr/games with its manual page in section 6 (CMakeLists.txt).
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian's Description: the summary above, then lines of at most 80 columns
# (each gets a leading space, the empty one becomes " ."). No semicolons: they
# would split a line in two.
set(telvo_debian_description
    "Choose from 1 to 10 discs and a speed from 0.1 to 2.5 seconds per move, and"
    "press Inici: one fixed window lists the whole solution of the three-tower"
    "disc puzzle, one numbered line per move, then plays it back, naming each move"
    "and redrawing the three towers as it goes. Fi ends the program at once."
    ""
    "The discs start on the first tower, the largest at the bottom, and go to the"
    "second one at a time, never onto a smaller disc, with the third as the spare."
    "Screen readers find every control by its caption, each tower tells which"
    "discs it holds and the two bars report the disc count and the speed.")
list(JOIN telvo_debian_description "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION)

include(CPack)
