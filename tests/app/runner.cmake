# The child runner's tests. The runner's sources are compiled in directly, so this
# test does not wait for the rest of the run core.
add_executable(test_runner
  runner_test.cpp
  child_fate_test.cpp
  ${PROJECT_SOURCE_DIR}/app/process_runner.cpp
  ${PROJECT_SOURCE_DIR}/app/interrupt_watch.cpp
  ${PROJECT_SOURCE_DIR}/app/child_fate.cpp
  ${PROJECT_SOURCE_DIR}/report/string_list.cpp)
target_include_directories(test_runner PRIVATE ${PROJECT_SOURCE_DIR}/app ${PROJECT_SOURCE_DIR}/report)
target_link_libraries(test_runner PRIVATE qvx_fixture_dir GTest::gtest_main)
gtest_discover_tests(test_runner DISCOVERY_MODE PRE_TEST)
