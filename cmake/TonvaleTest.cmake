# tonvale_add_test(<name> SOURCES <file> [<helpers>...] LIBS <targets...> [QT] [TIMEOUT <s>]
#                  [OWN_PROGRAM])
#
# Adds one test file (the first of SOURCES; the rest are helpers it needs) to
# its area's test program: all the files of tests/<area>/ make one GoogleTest
# executable, <area>_tests, so a build links one program per area rather than
# one per file. ctest still names every case after its file,
# "<name>.<suite>.<case>", gives it the file's TIMEOUT (default 120 s) and runs
# it in a process of its own, so a case never shares a process with another.
# QT marks a file that uses Qt (its area's program gets moc). OWN_PROGRAM
# builds the file into a program of its own, <name>, for tests that measure
# their whole process (such as its peak memory, which the other files' code
# and data would raise).
#
# <name> is also a target: "cmake --build build --target <name>" builds the
# area's program and whatever add_dependencies(<name> ...) adds to it (such
# as a program the test runs). The target "tonvale_tests" builds every test
# program and the programs they run.
#
# TONVALE_TESTS_MATCHING (a regular expression; empty for all) keeps only the
# test files whose <name> matches it: a sanitizer tree that runs a few tests
# builds only those.
#
# Every test runs on Qt's offscreen platform and SDL's dummy audio driver
# unless it picks its own, and shares one cache of generated audio fixtures.
find_package(GTest REQUIRED)

set(TONVALE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)
set(TONVALE_TESTS_MATCHING "" CACHE STRING
  "Build only the test files whose name matches this regular expression (empty: all)")

function(tonvale_add_test name)
  cmake_parse_arguments(T "QT;OWN_PROGRAM" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(matches TRUE)
  if(TONVALE_TESTS_MATCHING AND NOT name MATCHES "${TONVALE_TESTS_MATCHING}")
    set(matches FALSE)
  endif()
  if(T_OWN_PROGRAM AND matches)
    set(exe ${name})
  else()
    # The target exists even when the file is left out, so that the lines
    # after it (add_dependencies) hold in every tree.
    add_custom_target(${name})
    get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(exe ${area}_tests)
  endif()
  if(NOT matches)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY TONVALE_TEST_NAMES ${name})

  if(NOT TARGET ${exe})
    add_executable(${exe})
    target_link_libraries(${exe} PRIVATE tonvale_test_support)
    set_target_properties(${exe} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin AUTOMOC OFF AUTORCC OFF)
    # The cases are listed when ctest starts (not at build time), once the
    # area's folder has registered all its files.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
      ${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _tonvale_write_test_listing ${exe})")
  endif()
  if(NOT exe STREQUAL name)
    add_dependencies(${name} ${exe})
  endif()

  # A helper shared by several files of the area is compiled once.
  get_target_property(have ${exe} SOURCES)
  foreach(src ${T_SOURCES})
    get_filename_component(path ${src} ABSOLUTE)
    if(NOT path IN_LIST have)
      target_sources(${exe} PRIVATE ${path})
      list(APPEND have ${path})
    endif()
  endforeach()
  target_link_libraries(${exe} PRIVATE ${T_LIBS})
  if(T_QT)
    set_target_properties(${exe} PROPERTIES AUTOMOC ON)
  endif()

  # Which file's cases get this name and timeout: GoogleTest tells the file
  # each case is defined in.
  list(GET T_SOURCES 0 file)
  get_filename_component(file ${file} NAME)
  get_target_property(files ${exe} TONVALE_TEST_FILES)
  if(files AND "${files}" MATCHES "(^|;)${file}=")
    message(FATAL_ERROR "${exe}: two test files are named ${file}")
  endif()
  set_property(TARGET ${exe} APPEND PROPERTY TONVALE_TEST_FILES "${file}=${name}=${T_TIMEOUT}")
endfunction()

function(_tonvale_write_test_listing exe)
  get_target_property(files ${exe} TONVALE_TEST_FILES)
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  file(GENERATE OUTPUT ${dir}/${exe}_include.cmake CONTENT
"set(TONVALE_TEST_PROGRAM [==[$<TARGET_FILE:${exe}>]==])
set(TONVALE_TEST_LIST [==[${dir}/${exe}_list.cmake]==])
if(EXISTS \"\${TONVALE_TEST_PROGRAM}\")
  if(NOT EXISTS \"\${TONVALE_TEST_LIST}\" OR
     NOT \"\${TONVALE_TEST_LIST}\" IS_NEWER_THAN \"\${TONVALE_TEST_PROGRAM}\" OR
     NOT \"\${TONVALE_TEST_LIST}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    set(TONVALE_GTEST_ADD_TESTS [==[${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/TonvaleTestListing.cmake]==])
    tonvale_list_tests(\"\${TONVALE_TEST_PROGRAM}\" \"\${TONVALE_TEST_LIST}\"
      [==[${dir}]==] [==[${files}]==])
  endif()
  include(\"\${TONVALE_TEST_LIST}\")
else()
  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)
endif()
")
endfunction()
