# vemrak_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [RUN_UNDER <wrapper>])
# Builds one GoogleTest program and registers its cases with CTest. Widget tests run on the
# offscreen Qt platform so that no display is needed; a test given RUN_UNDER runs whole under
# that wrapper instead.
function(vemrak_add_test)
  cmake_parse_arguments(ARG "" "NAME;RUN_UNDER" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_RUN_UNDER)
    # A wrapper that provides what the test needs (an X server, say) runs the whole program.
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_RUN_UNDER} $<TARGET_FILE:${ARG_NAME}>)
    set_tests_properties(${ARG_NAME} PROPERTIES
      ENVIRONMENT "VEMRAK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    return()
  endif()
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VEMRAK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
