# cmake -P: fills kelbuild's data folder in the build tree (cmake/DataFolder.cmake), from
# -DOUT= -DINSTALLER= -DEXTRACTOR= -DPAGE= -DHELPER= -DEMULATORS= -DNOTICES=. Files that
# are not there yet (the npm package before scripts/setup, CTRLBRK.COM without nasm) are
# left out: kelbuild web names what it misses.
function(stage source destination)
  if(EXISTS "${source}")
    file(COPY_FILE "${source}" "${OUT}/${destination}" ONLY_IF_DIFFERENT)
  endif()
endfunction()
file(MAKE_DIRECTORY "${OUT}/web/emulators")
stage("${INSTALLER}" INSTALL.EXE)
stage("${EXTRACTOR}" EXTRACT.EXE)
stage("${PAGE}/index.html" web/index.html)
stage("${PAGE}/kelvane.js" web/kelvane.js)
stage("${HELPER}" web/CTRLBRK.COM)
foreach(file emulators.js wdosbox.js wdosbox.wasm)
  stage("${EMULATORS}/dist/${file}" web/emulators/${file})
endforeach()
stage("${EMULATORS}/LICENSE" web/emulators/LICENSE)
stage("${NOTICES}" web/NOTICES.txt)
