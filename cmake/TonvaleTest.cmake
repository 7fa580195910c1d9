# tonvale_add_test(<name> SOURCES <files...> LIBS <targets...> [QT] [TIMEOUT <s>])
#
# Builds one GoogleTest executable and registers each of its test cases with
# ctest. QT marks a test that uses Qt (it gets moc). Every test runs on Qt's
# offscreen platform and SDL's dummy audio driver unless it picks its own, and
# shares one cache of generated audio fixtures.
find_package(GTest REQUIRED)
include(GoogleTest)

set(TONVALE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)

function(tonvale_add_test name)
  cmake_parse_arguments(T "QT" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tonvale_test_support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  if(NOT T_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  endif()
  # The support library's main() sets the audio driver (dummy), the Qt
  # platform (offscreen) and where the fixtures and built programs are,
  # unless the environment already says. A QT test creates its QApplication.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${name}."
    PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
