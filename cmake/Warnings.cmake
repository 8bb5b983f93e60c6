# One warning set for all the code this project compiles, host and DOS alike.
# KELVANE_WARNINGS_AS_ERRORS (on in CI, through scripts/test) turns each into an error.
option(KELVANE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-Wall> $<$<COMPILE_LANGUAGE:C,CXX>:-Wextra>)
if(KELVANE_WARNINGS_AS_ERRORS)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
endif()
