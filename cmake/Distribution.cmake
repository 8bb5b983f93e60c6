# dist/KELSW.EXE: the installer's image, the extractor and the product, put together by
# kelbuild. KELVANE_SHIP_PRODUCT names a real product directory to ship instead of the
# stand-in product.
# Each build tree has its own; scripts/demo copies the file to dist/ at the top.
set(KELVANE_DIST_DIR ${CMAKE_BINARY_DIR}/dist CACHE PATH "Where the distribution file goes")
set(KELVANE_SHIP_PRODUCT "" CACHE PATH "A product directory to ship instead of the stand-in product")
set(KELVANE_SHIP_DATE "" CACHE STRING
    "kelbuild --date for the shipped product (empty: each member keeps its file's own date)")
set(KELVANE_SHIP_PRODUCT_DATA "" CACHE STRING
    "kelbuild --product-data for the shipped product (empty: the stand-in's)")
set(KELVANE_SHIP_COLOURS "" CACHE STRING "kelbuild --colours for the shipped product (empty: the shipped set)")
# The stand-in product's members all carry one fixed date, so its bytes never depend on
# when the sources were checked out.
set(KELVANE_STAND_IN_DATE 1990-12-05T12:00)

get_target_property(installer_exe installer_image DOS_EXECUTABLE)
get_target_property(extractor_exe extractor_image DOS_EXECUTABLE)

# kelvane_distribution(TARGET name DIR folder PRODUCT_DIR dir [PRODUCT_TARGET target]
#                      [DATE date] [PRODUCT_DATA text] [COLOURS list] [PRODUCT_FILES files...]
#                      [EXTRACTOR target]):
# KELSW.EXE and BUILD-REPORT.txt in DIR; DATE is every member's date (kelbuild --date),
# none: the files' own; PRODUCT_DATA and COLOURS go into the installer's block. EXTRACTOR:
# another extractor image than the one that ships (the benchmarks' reference).
function(kelvane_distribution)
  cmake_parse_arguments(ARG "" "TARGET;DIR;PRODUCT_DIR;PRODUCT_TARGET;DATE;PRODUCT_DATA;COLOURS;EXTRACTOR"
                        "PRODUCT_FILES" ${ARGN})
  set(extractor_target extractor_image)
  if(ARG_EXTRACTOR)
    set(extractor_target ${ARG_EXTRACTOR})
    get_target_property(extractor_exe ${ARG_EXTRACTOR} DOS_EXECUTABLE)
  endif()
  set(build_options)
  if(ARG_DATE)
    set(build_options --date ${ARG_DATE})
  endif()
  if(ARG_PRODUCT_DATA)
    list(APPEND build_options --product-data ${ARG_PRODUCT_DATA})
  endif()
  if(ARG_COLOURS)
    list(APPEND build_options --colours ${ARG_COLOURS})
  endif()
  add_custom_command(
    OUTPUT ${ARG_DIR}/KELSW.EXE ${ARG_DIR}/BUILD-REPORT.txt
    COMMAND kelbuild build ${build_options} ${installer_exe} ${extractor_exe} ${ARG_PRODUCT_DIR}
            ${ARG_DIR}/KELSW.EXE ${ARG_DIR}/BUILD-REPORT.txt
    DEPENDS kelbuild installer_image ${extractor_target} ${installer_exe} ${extractor_exe} ${ARG_PRODUCT_TARGET}
            ${ARG_PRODUCT_FILES}
    COMMENT "Assembling ${ARG_DIR}/KELSW.EXE"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${ARG_DIR}/KELSW.EXE)
endfunction()

if(KELVANE_SHIP_PRODUCT)
  # The folder must be there when the build is configured: its files are the build's inputs.
  if(NOT IS_DIRECTORY "${KELVANE_SHIP_PRODUCT}")
    if(EXISTS "${KELVANE_SHIP_PRODUCT}")
      set(why "is not a folder")
    else()
      set(why "does not exist")
    endif()
    string(REPLACE ";" " " member_words "${KELVANE_PRODUCT_MEMBERS}")
    message(FATAL_ERROR "KELVANE_SHIP_PRODUCT: the product folder ${KELVANE_SHIP_PRODUCT} ${why}. "
            "Name a folder that holds the seven files (${member_words}); the realistic product's folder, "
            "build/product/realistic/files, is there "
            "only once build/ has built it (cmake --build build --target realistic_product_files).")
  endif()
  # Whatever the folder holds, in any case of names: kelbuild tells what is missing.
  file(GLOB shipped_files LIST_DIRECTORIES false ${KELVANE_SHIP_PRODUCT}/*)
  kelvane_distribution(TARGET distribution_file DIR ${KELVANE_DIST_DIR} PRODUCT_DIR ${KELVANE_SHIP_PRODUCT}
                       DATE "${KELVANE_SHIP_DATE}" PRODUCT_DATA "${KELVANE_SHIP_PRODUCT_DATA}"
                       COLOURS "${KELVANE_SHIP_COLOURS}" PRODUCT_FILES ${shipped_files})
else()
  kelvane_distribution(TARGET distribution_file DIR ${KELVANE_DIST_DIR} DATE ${KELVANE_STAND_IN_DATE}
                       PRODUCT_DIR $<TARGET_PROPERTY:product_files,KELVANE_PRODUCT_DIR>
                       PRODUCT_TARGET product_files
                       PRODUCT_FILES $<TARGET_PROPERTY:product_files,KELVANE_PRODUCT_FILES>)
endif()
set(KELVANE_DIST_FILE ${KELVANE_DIST_DIR}/KELSW.EXE)
set(KELVANE_DIST_REPORT ${KELVANE_DIST_DIR}/BUILD-REPORT.txt)

# A second distribution of the realistic product (the real product's sizes, generated
# from the stand-in), which the tests install in DOSBox.
set(KELVANE_REALISTIC_DIST_DIR ${CMAKE_BINARY_DIR}/dist-realistic)
kelvane_distribution(TARGET realistic_distribution_file DIR ${KELVANE_REALISTIC_DIST_DIR} DATE ${KELVANE_STAND_IN_DATE}
                     PRODUCT_DIR $<TARGET_PROPERTY:realistic_product_files,KELVANE_PRODUCT_DIR>
                     PRODUCT_TARGET realistic_product_files
                     PRODUCT_FILES $<TARGET_PROPERTY:realistic_product_files,KELVANE_PRODUCT_FILES>)
set(KELVANE_REALISTIC_DIST_FILE ${KELVANE_REALISTIC_DIST_DIR}/KELSW.EXE)
