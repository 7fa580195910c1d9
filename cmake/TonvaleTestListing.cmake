# Run by ctest when it starts (through <area>_tests_include.cmake, see
# TonvaleTest.cmake), whenever the test program is newer than its listing.
#
# tonvale_list_tests(<program> <listing> <working dir> <file>=<name>=<timeout>...)
# asks the program for its cases and the file each one is defined in, and
# writes <listing>: every case as a ctest test "<name>.<suite>.<case>" with
# the timeout of its file, registered by CMake's own GoogleTest discovery
# (so names, disabled and skipped cases are handled as gtest_discover_tests
# handles them). A case from a file not registered with tonvale_add_test gets
# the program's name and the default timeout.
# CMake's own discovery, from the CMake that configured the tree.
include(${TONVALE_GTEST_ADD_TESTS})

function(tonvale_list_tests program listing workdir)
  get_filename_component(program_name ${program} NAME)
  set(json ${listing}.json)
  execute_process(
    COMMAND ${program} --gtest_list_tests --gtest_output=json:${json}
    WORKING_DIRECTORY ${workdir}
    TIMEOUT 120
    OUTPUT_VARIABLE output ERROR_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT EXISTS ${json})
    message(FATAL_ERROR "Listing the cases of ${program} failed (${result}):\n${output}")
  endif()
  file(READ ${json} listed)
  file(REMOVE ${json})

  # <file>=<name>=<timeout> for every registered file.
  set(names)
  foreach(entry ${ARGN})
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 name)
    list(GET parts 2 timeout)
    set(name_of_${file} ${name})
    set(timeout_of_${name} ${timeout})
    set(cases_of_${name})
  endforeach()
  set(timeout_of_${program_name} 120)

  # Each name's cases, as a --gtest_filter of their full names.
  string(JSON suite_count LENGTH "${listed}" testsuites)
  if(suite_count GREATER 0)
    math(EXPR last_suite "${suite_count} - 1")
    foreach(i RANGE ${last_suite})
      string(JSON suite GET "${listed}" testsuites ${i} name)
      string(JSON case_count LENGTH "${listed}" testsuites ${i} testsuite)
      math(EXPR last_case "${case_count} - 1")
      foreach(j RANGE ${last_case})
        string(JSON case GET "${listed}" testsuites ${i} testsuite ${j} name)
        string(JSON file GET "${listed}" testsuites ${i} testsuite ${j} file)
        get_filename_component(file "${file}" NAME)
        if(DEFINED name_of_${file})
          set(name ${name_of_${file}})
        else()
          set(name ${program_name})
        endif()
        if(NOT DEFINED cases_of_${name} OR "${cases_of_${name}}" STREQUAL "")
          list(APPEND names ${name})
          set(cases_of_${name} "${suite}.${case}")
        else()
          string(APPEND cases_of_${name} ":${suite}.${case}")
        endif()
      endforeach()
    endforeach()
  endif()

  set(includes "")
  foreach(name ${names})
    set(part ${workdir}/${name}_cases.cmake)
    # CMake's discovery writes its first block with the mode in
    # flush_tests_MODE and leaves APPEND behind in this scope: without this,
    # every name but the first would be appended to its listing of last time.
    set(flush_tests_MODE WRITE)
    file(REMOVE ${part})
    gtest_discover_tests_impl(
      TEST_EXECUTABLE ${program}
      TEST_WORKING_DIR ${workdir}
      TEST_PREFIX "${name}."
      TEST_FILTER "${cases_of_${name}}"
      TEST_PROPERTIES TIMEOUT ${timeout_of_${name}}
      TEST_LIST ${name}_TESTS
      CTEST_FILE ${part}
      TEST_DISCOVERY_TIMEOUT 120)
    string(APPEND includes "include([==[${part}]==])\n")
  endforeach()
  file(WRITE ${listing} "${includes}")
endfunction()
