find_package(GTest REQUIRED)
include(GoogleTest)

# marnox_add_test(NAME SOURCES a.cpp b.cpp LIBS extra [GUI])
# Links the core (or the UI library with GUI), the test support library and our test main;
# runs with a pinned locale, the offscreen platform and a private HOME (see
# tests/support/TestMain.cpp).
function(marnox_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE marnox_ui marnox_core marnox_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE marnox_core marnox_test_main)
  endif()
  target_link_libraries(${name} PRIVATE marnox_test_support ${T_LIBS} GTest::gmock marnox_warnings)
  target_compile_definitions(${name} PRIVATE
    MARNOX_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8;QT_QPA_PLATFORM=offscreen")
endfunction()
