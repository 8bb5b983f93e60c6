# dist/KELSW.EXE: the installer's image, the extractor and the product, put together by
# kelbuild. KELVANE_SHIP_PRODUCT names a real product directory to ship instead of the
# stand-in product.
# Each build tree has its own; scripts/demo copies the file to dist/ at the top.
set(KELVANE_DIST_DIR ${CMAKE_BINARY_DIR}/dist CACHE PATH "Where the distribution file goes")
set(KELVANE_SHIP_PRODUCT "" CACHE PATH "A product directory to ship instead of the stand-in product")

get_target_property(installer_exe installer_image DOS_EXECUTABLE)
get_target_property(extractor_exe extractor_image DOS_EXECUTABLE)

# kelvane_distribution(TARGET name DIR folder PRODUCT_DIR dir [PRODUCT_TARGET target]
#                      [PRODUCT_FILES files...]): KELSW.EXE and BUILD-REPORT.txt in DIR.
function(kelvane_distribution)
  cmake_parse_arguments(ARG "" "TARGET;DIR;PRODUCT_DIR;PRODUCT_TARGET" "PRODUCT_FILES" ${ARGN})
  add_custom_command(
    OUTPUT ${ARG_DIR}/KELSW.EXE ${ARG_DIR}/BUILD-REPORT.txt
    COMMAND kelbuild build ${installer_exe} ${extractor_exe} ${ARG_PRODUCT_DIR} ${ARG_DIR}/KELSW.EXE
            ${ARG_DIR}/BUILD-REPORT.txt
    DEPENDS kelbuild installer_image extractor_image ${installer_exe} ${extractor_exe} ${ARG_PRODUCT_TARGET}
            ${ARG_PRODUCT_FILES}
    COMMENT "Assembling ${ARG_DIR}/KELSW.EXE"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${ARG_DIR}/KELSW.EXE)
endfunction()

if(KELVANE_SHIP_PRODUCT)
  # Whatever the folder holds, in any case of names: kelbuild tells what is missing.
  file(GLOB shipped_files LIST_DIRECTORIES false ${KELVANE_SHIP_PRODUCT}/*)
  kelvane_distribution(TARGET distribution_file DIR ${KELVANE_DIST_DIR} PRODUCT_DIR ${KELVANE_SHIP_PRODUCT}
                       PRODUCT_FILES ${shipped_files})
else()
  kelvane_distribution(TARGET distribution_file DIR ${KELVANE_DIST_DIR}
                       PRODUCT_DIR $<TARGET_PROPERTY:product_files,KELVANE_PRODUCT_DIR>
                       PRODUCT_TARGET product_files
                       PRODUCT_FILES $<TARGET_PROPERTY:product_files,KELVANE_PRODUCT_FILES>)
endif()
set(KELVANE_DIST_FILE ${KELVANE_DIST_DIR}/KELSW.EXE)
set(KELVANE_DIST_REPORT ${KELVANE_DIST_DIR}/BUILD-REPORT.txt)

# A second distribution of the realistic product (the real product's sizes, generated
# from the stand-in), which the tests install in DOSBox.
set(KELVANE_REALISTIC_DIST_DIR ${CMAKE_BINARY_DIR}/dist-realistic)
kelvane_distribution(TARGET realistic_distribution_file DIR ${KELVANE_REALISTIC_DIST_DIR}
                     PRODUCT_DIR $<TARGET_PROPERTY:realistic_product_files,KELVANE_PRODUCT_DIR>
                     PRODUCT_TARGET realistic_product_files
                     PRODUCT_FILES $<TARGET_PROPERTY:realistic_product_files,KELVANE_PRODUCT_FILES>)
set(KELVANE_REALISTIC_DIST_FILE ${KELVANE_REALISTIC_DIST_DIR}/KELSW.EXE)
