# The Debian package: `./scripts/dev package` (cpack -G DEB in the build folder).
# It holds what `cmake --install` installs — the program, its .env, the desktop
# entry with the "nortavale" link scheme, the icon and the font licences (the fonts
# themselves are compiled into the program). Qt and the other libraries come from
# Debian: dpkg-shlibdeps computes the package's dependencies from the program.
set(CPACK_PACKAGE_NAME nortavale)
set(CPACK_PACKAGE_VENDOR "NortaVale")
set(CPACK_PACKAGE_CONTACT "NortaVale <support@nortavale.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Finance and staff for independent game studios")
set(CPACK_PACKAGE_DESCRIPTION
  "NortaVale records a studio's projects, revenues, expenses with receipts,\nsubscriptions, employees and payroll, and shows its treasury, burn, runway\nand each project's true cost.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://nortavale.app")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package is made from a finished build (scripts/dev builds first): packing never compiles.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
