# vemrak_add_test(NAME <name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers its cases with CTest. Widget tests run on the
# offscreen Qt platform so that no display is needed.
function(vemrak_add_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VEMRAK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
