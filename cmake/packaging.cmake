# Packages made with CPack; in a release build: cpack -G DEB
set(CPACK_PACKAGE_NAME torres-de-telvo)
set(CPACK_PACKAGE_VENDOR "The Torres de Telvo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Solves the three-tower disc puzzle and plays the solution back")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop program: choose 1 to 10 discs and a speed, press Inici, and it lists "
    "the whole solution of the three-tower disc puzzle and plays it back move by move.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/torresdetelvo/torres-de-telvo")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# The address is a placeholder on a reserved domain; whoever publishes the
# packages sets their own with -DTELVO_PACKAGE_MAINTAINER=...
set(TELVO_PACKAGE_MAINTAINER "The Torres de Telvo developers <torres-de-telvo@example.org>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_CONTACT ${TELVO_PACKAGE_MAINTAINER})

# Debian: the Qt 6 libraries the executable links against become Depends,
# worked out by dpkg-shlibdeps from the installed binary.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its windowing plugins at run time, so no library dependency names
# them; without them the window cannot open. Debian only recommends them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

include(CPack)
