# kelbuild's data folder (kelbuild/DataFolder.h), share/kelvane beside the folder of its
# program: in the build tree BUILD/share/kelvane, refreshed on every build; cmake --install
# copies it to PREFIX/share/kelvane.
set(KELVANE_DATA_STAGE ${PROJECT_BINARY_DIR}/share/kelvane)
get_target_property(installer_exe installer_image DOS_EXECUTABLE)
get_target_property(extractor_exe extractor_image DOS_EXECUTABLE)
add_custom_target(kelvane_data_folder ALL
  COMMAND ${CMAKE_COMMAND} -DOUT=${KELVANE_DATA_STAGE} -DINSTALLER=${installer_exe} -DEXTRACTOR=${extractor_exe}
          -DPAGE=${PROJECT_SOURCE_DIR}/web -DHELPER=${KELVANE_WEB_HELPER}
          -DEMULATORS=${PROJECT_SOURCE_DIR}/npm/node_modules/emulators -DNOTICES=${PROJECT_SOURCE_DIR}/NOTICES
          -P ${CMAKE_CURRENT_LIST_DIR}/StageDataFolder.cmake
  COMMENT "Filling ${KELVANE_DATA_STAGE}"
  VERBATIM)
add_dependencies(kelvane_data_folder installer_image extractor_image)
if(TARGET ctrlbrk_com)
  add_dependencies(kelvane_data_folder ctrlbrk_com)
endif()
add_dependencies(kelbuild kelvane_data_folder)
