# Fuzzing builds instrument every target, the reader and the tool included, for coverage and
# for the address and undefined-behaviour sanitizers; only the fuzz targets link libFuzzer.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "D88CUT_FUZZ needs clang (libFuzzer); configure with the \"fuzz\" preset")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
  -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
