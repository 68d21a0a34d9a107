# Run by cpack on the packages of each generator once it has made them, before it copies them to
# the package folder (CPACK_POST_BUILD_SCRIPTS):
# - the .tar.gz and the .zip are made again from the installed tree, so that two builds of one
#   commit give the same bytes: entries in sorted order, every time SOURCE_DATE_EPOCH, owner
#   root, permissions rw-r--r-- or rwxr-xr-x whatever the umask (cpack's own archives keep the
#   order of the directory listing and the builder's owner);
# - the .deb's ar archive is made again around the same members, which cpack gave the modes of
#   the umask: ar's deterministic mode writes them rw-r--r--, owner 0, time 0;
# - SHA256SUMS in the package folder gets their checksums, in the format `sha256sum -c` reads.
cmake_minimum_required(VERSION 3.25)
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
get_filename_component(tree_parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
get_filename_component(tree_name "${CPACK_TEMPORARY_DIRECTORY}" NAME)

# run(DIR COMMAND...): runs COMMAND in DIR, and stops where it fails.
function(run dir)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}"
    OUTPUT_VARIABLE output RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${result} ${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

foreach(package ${CPACK_PACKAGE_FILES})
  if(package MATCHES "\\.tar\\.gz$" AND CPACK_D88CUT_TAR)
    file(REMOVE "${package}")
    execute_process(
      COMMAND ${CPACK_D88CUT_TAR} --create --format=gnu --sort=name --mtime=@${epoch}
        --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX ${tree_name}
      COMMAND ${CPACK_D88CUT_GZIP} -n -9
      WORKING_DIRECTORY "${tree_parent}" OUTPUT_FILE "${package}"
      RESULTS_VARIABLE results ERROR_VARIABLE errors)
    if(NOT results STREQUAL "0;0")
      message(FATAL_ERROR "${package} could not be made again (${results}): ${errors}")
    endif()
  elseif(package MATCHES "\\.zip$" AND CPACK_D88CUT_ZIP)
    # Zip keeps the time of each file (in local time: hence UTC) and not its owner (-X).
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${tree_parent}"
      "${CPACK_TEMPORARY_DIRECTORY}/*")
    list(PREPEND entries ${tree_name})
    list(SORT entries)
    run("${tree_parent}" chmod -R u=rwX,go=rX ${tree_name})
    run("${tree_parent}" ${CPACK_D88CUT_TOUCH} -h -d @${epoch} ${entries})
    string(REPLACE ";" "\n" listing "${entries}")
    file(WRITE "${tree_parent}/zip-entries" "${listing}\n")
    file(REMOVE "${package}")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${CPACK_D88CUT_ZIP} -X -9 -q "${package}" -@
      WORKING_DIRECTORY "${tree_parent}" INPUT_FILE "${tree_parent}/zip-entries"
      RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${package} could not be made again (${result}): ${errors}")
    endif()
  elseif(package MATCHES "\\.deb$" AND CPACK_D88CUT_AR)
    set(members_dir "${tree_parent}/deb-members")
    file(REMOVE_RECURSE "${members_dir}")
    file(MAKE_DIRECTORY "${members_dir}")
    run("${members_dir}" ${CPACK_D88CUT_AR} t "${package}")
    string(STRIP "${output}" members)
    string(REPLACE "\n" ";" members "${members}")
    run("${members_dir}" ${CPACK_D88CUT_AR} x "${package}")
    file(REMOVE "${package}")
    run("${members_dir}" ${CPACK_D88CUT_AR} rcD "${package}" ${members})
  endif()
endforeach()

# The checksums of these packages replace their old lines; lines of packages no longer in the
# folder go.
set(sums_file "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
set(names)
if(EXISTS "${sums_file}")
  file(STRINGS "${sums_file}" old_lines)
  foreach(line ${old_lines})
    if(line MATCHES "^([0-9a-f]+)  (.+)$" AND EXISTS "${CPACK_PACKAGE_DIRECTORY}/${CMAKE_MATCH_2}")
      list(APPEND names "${CMAKE_MATCH_2}")
      set("sum_${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
foreach(package ${CPACK_PACKAGE_FILES})
  get_filename_component(name "${package}" NAME)
  file(SHA256 "${package}" "sum_${name}")
  list(APPEND names "${name}")
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(sums "")
foreach(name ${names})
  string(APPEND sums "${sum_${name}}  ${name}\n")
endforeach()
file(WRITE "${sums_file}" "${sums}")
