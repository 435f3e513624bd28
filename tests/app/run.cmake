# The run core: result lines, number reading and writing, the processor name, and
# whole runs (and the console runner) against fixture children.
add_executable(test_run
  ${CMAKE_CURRENT_LIST_DIR}/result_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/processor_name_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whole_run_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repeat_run_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_stats_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_test.cpp)
target_link_libraries(test_run PRIVATE qvx_export qvx_fixture_dir GTest::gtest_main)
target_compile_definitions(test_run PRIVATE CLI_PATH="$<TARGET_FILE:test_qvx_cli>")
add_dependencies(test_run test_qvx_cli)
gtest_discover_tests(test_run DISCOVERY_MODE PRE_TEST)
