# dist/KELSW.EXE: the installer's image, the extractor and the product, put together by
# kelbuild. KELVANE_SHIP_PRODUCT names a real product directory to ship instead of the
# stand-in product.
# Each build tree has its own; scripts/demo copies the file to dist/ at the top.
set(KELVANE_DIST_DIR ${CMAKE_BINARY_DIR}/dist CACHE PATH "Where the distribution file goes")
set(KELVANE_SHIP_PRODUCT "" CACHE PATH "A product directory to ship instead of the stand-in product")

if(KELVANE_SHIP_PRODUCT)
  set(product_dir ${KELVANE_SHIP_PRODUCT})
  set(product_target "")
  set(product_files)
  foreach(name DORVENAL.EXE README.KEL KEL.EXE KEL.HLP KEL.MNU KEL.PCK KEL.XQT)
    if(EXISTS ${product_dir}/${name})
      list(APPEND product_files ${product_dir}/${name})
    endif()
  endforeach()
else()
  set(product_dir $<TARGET_PROPERTY:product_files,KELVANE_PRODUCT_DIR>)
  set(product_target product_files)
  set(product_files $<TARGET_PROPERTY:product_files,KELVANE_PRODUCT_FILES>)
endif()

get_target_property(installer_exe installer_image DOS_EXECUTABLE)
get_target_property(extractor_exe extractor_image DOS_EXECUTABLE)
set(KELVANE_DIST_FILE ${KELVANE_DIST_DIR}/KELSW.EXE)
set(KELVANE_DIST_REPORT ${KELVANE_DIST_DIR}/BUILD-REPORT.txt)
add_custom_command(
  OUTPUT ${KELVANE_DIST_FILE} ${KELVANE_DIST_REPORT}
  COMMAND kelbuild build ${installer_exe} ${extractor_exe} ${product_dir} ${KELVANE_DIST_FILE}
          ${KELVANE_DIST_REPORT}
  DEPENDS kelbuild installer_image extractor_image ${installer_exe} ${extractor_exe} ${product_target}
          ${product_files}
  COMMENT "Assembling ${KELVANE_DIST_FILE}"
  COMMAND_EXPAND_LISTS
  VERBATIM)
add_custom_target(distribution_file ALL DEPENDS ${KELVANE_DIST_FILE})
