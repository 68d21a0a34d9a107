# Compiler and linker flags that make the programs fit to ship, for every target:
# - the same bytes from any build folder: paths of the source and build trees are written as
#   "." and "build" into debug information and __FILE__ (and so into the build ID, which
#   hashes the debug information before the packages strip it);
# - on Windows, no link time in the PE header (the packaging's strip stamps SOURCE_DATE_EPOCH);
# - natively (ELF), hardened as Debian builds its packages: stack protector, fortified libc
#   calls where optimised, read-only relocations bound at start (not for WebAssembly, whose
#   linker knows no stack protector).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

# GCC takes the last matching map first: the build tree may lie inside the source tree.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
  "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")

if(MINGW)
  add_link_options(-Wl,--no-insert-timestamp)
elseif(NOT WIN32 AND NOT APPLE AND NOT EMSCRIPTEN AND NOT D88CUT_FUZZ)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-fstack-protector-strong>")
  # Fortification needs optimisation; a _FORTIFY_SOURCE of the user's own is kept.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions("$<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
