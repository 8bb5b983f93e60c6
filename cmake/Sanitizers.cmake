# KELVANE_SANITIZE: the host code (tools, libraries, unit tests) built with AddressSanitizer
# and UndefinedBehaviorSanitizer; any finding ends the process with an error. The DOS
# programs are compiled without them (cmake/DosProgram.cmake), so their bytes do not change.
# scripts/test makes such a build beside the normal one and runs its host tests.
option(KELVANE_SANITIZE "Build host code with ASan and UBSan" OFF)
if(KELVANE_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${sanitize_flags}>")
  add_link_options(${sanitize_flags})
  # Every test of this build carries the label "sanitize".
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY LABELS sanitize)
endif()
