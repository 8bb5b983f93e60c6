# cmake --install BUILD [--prefix PREFIX]: the host tools in bin/, their manual pages in
# share/man/man1/, and the two DOS images a build of one's own product needs in
# share/kelvane/ (kelbuild build PREFIX/share/kelvane/INSTALL.EXE .../EXTRACT.EXE ...).
include(GNUInstallDirs)
install(TARGETS kelbuild kellzh RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/kelbuild.1 ${PROJECT_SOURCE_DIR}/man/kellzh.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${KELVANE_DATA_STAGE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvane)
