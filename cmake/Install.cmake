# cmake --install BUILD [--prefix PREFIX]: the host tools in bin/, their manual pages in
# share/man/man1/, kelbuild's data folder in share/kelvane/ (the two DOS images, the web
# page's files and the DOSBox files it serves: kelbuild finds them there from its own
# folder), and LICENSE, NOTICES, NEWS and the copyright file in share/doc/kelvane-tools/.
# cmake --build BUILD --target package: the same as a Debian package (cmake/Package.cmake).
include(GNUInstallDirs)
install(TARGETS kelbuild kellzh RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual pages state the release of the top CMakeLists.txt, compressed as Debian
# keeps them.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(page kelbuild.1 kellzh.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  execute_process(COMMAND ${GZIP_EXECUTABLE} -9nkf ${PROJECT_BINARY_DIR}/man/${page} COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(DIRECTORY ${KELVANE_DATA_STAGE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvane)

set(KELVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kelvane-tools)
execute_process(COMMAND date -u -R -d ${KELVANE_RELEASE_DATE} OUTPUT_VARIABLE KELVANE_RELEASE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
execute_process(COMMAND ${GZIP_EXECUTABLE} -9nkf ${PROJECT_BINARY_DIR}/doc/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
              ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/NOTICES
        DESTINATION ${KELVANE_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kelvane-tools)
include(${PROJECT_SOURCE_DIR}/cmake/Package.cmake)
