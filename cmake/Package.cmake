# The Debian package of the tools, through CPack: cmake --build BUILD --target package
# writes BUILD/kelvane-tools_VERSION_ARCH.deb of what cmake --install puts in place, the
# binaries stripped. Configure BUILD with -DCMAKE_BUILD_TYPE=Release for it (the default
# tree keeps debug information). Its version and date come from the top CMakeLists.txt.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KELVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builder and checker of the Kelvane DOS installer KELSW.EXE")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kelbuild puts together KELSW.EXE, a 16-bit DOS program that holds the
installer and a self-extracting LZH archive of a product's seven files, from a
product folder, with the builder's product data and colour set; it checks any
such file from its bytes alone, writes numbered copies, and writes a web page
that runs the file in DOSBox in a browser. kellzh is an LZH archiver over the
same -lh1- codec.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
