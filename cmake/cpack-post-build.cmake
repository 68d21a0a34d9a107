# Run by cpack on the packages of each generator once it has made them, before it copies them to
# the package folder (CPACK_POST_BUILD_SCRIPTS):
# - the .tar.gz and the .zip are made again from the installed tree, so that two builds of one
#   commit give the same bytes: entries in sorted order, every time SOURCE_DATE_EPOCH, owner
#   root, permissions rw-r--r-- or rwxr-xr-x whatever the umask (cpack's own archives keep the
#   order of the directory listing and the builder's owner);
# - in the zip, the start file takes its Japanese name (CPACK_D88CUT_START_FILE, ASCII=NAME),
#   which the zip marks as UTF-8;
# - the .deb's ar archive is made again around the same members, which cpack gave the modes of
#   the umask: ar's deterministic mode writes them rw-r--r--, owner 0, time 0;
# - SHA256SUMS in the package folder gets their checksums, in the format `sha256sum -c` reads.
cmake_minimum_required(VERSION 3.25)
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
get_filename_component(tree_parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
get_filename_component(tree_name "${CPACK_TEMPORARY_DIRECTORY}" NAME)

# mark_utf8_name(ZIP NAME): sets bit 11 of the flags of the entry NAME in ZIP, in its local
# header and in the central directory, which says that the name is UTF-8; Info-ZIP's zip sets it
# in no locale, and without it Windows and most unzippers read the name in a code page of their
# own. The bit is the low bit of the flags' second byte (byte 7 of a local header, which starts
# 30 bytes before its name, and byte 9 of a central one, 46 bytes before its name).
function(mark_utf8_name zip name)
  file(READ "${zip}" bytes HEX)
  string(HEX "${name}" name_hex)
  set(one_byte "${zip}.byte")
  set(marked 0)
  foreach(header "504b0304;30;7" "504b0102;46;9")
    list(GET header 0 signature)
    list(GET header 1 name_offset)
    list(GET header 2 flag_offset)
    set(from 0)
    while(TRUE)
      string(SUBSTRING "${bytes}" ${from} -1 rest)
      string(FIND "${rest}" "${name_hex}" found)
      if(found EQUAL -1)
        break()
      endif()
      math(EXPR at "${from} + ${found}")
      math(EXPR from "${at} + 2")
      math(EXPR start "${at} - 2 * ${name_offset}")
      math(EXPR odd "${at} % 2")
      if(start LESS 0 OR odd)
        continue()
      endif()
      string(SUBSTRING "${bytes}" ${start} 8 found_signature)
      if(NOT found_signature STREQUAL signature)
        continue()
      endif()
      math(EXPR flag_at "${start} + 2 * ${flag_offset}")
      string(SUBSTRING "${bytes}" ${flag_at} 2 flag_byte)
      math(EXPR flag_byte "0x${flag_byte} | 8")
      string(ASCII ${flag_byte} flag_byte)
      file(WRITE "${one_byte}" "${flag_byte}")
      math(EXPR seek "${flag_at} / 2")
      run("${CPACK_PACKAGE_DIRECTORY}" ${CPACK_D88CUT_DD} if=${one_byte} of=${zip} bs=1
        seek=${seek} count=1 conv=notrunc status=none)
      math(EXPR marked "${marked} + 1")
    endwhile()
  endforeach()
  file(REMOVE "${one_byte}")
  if(NOT marked EQUAL 2)
    message(FATAL_ERROR "${zip}: ${marked} headers of ${name} found, not 2")
  endif()
endfunction()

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
    string(REPLACE "=" ";" start_file "${CPACK_D88CUT_START_FILE}")
    list(GET start_file 0 installed_name)
    list(GET start_file 1 start_name)
    file(RENAME "${CPACK_TEMPORARY_DIRECTORY}/${installed_name}"
      "${CPACK_TEMPORARY_DIRECTORY}/${start_name}")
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
    mark_utf8_name("${package}" "${tree_name}/${start_name}")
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
