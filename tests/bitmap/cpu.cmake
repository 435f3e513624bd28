# Processor detection, the bitmap object's construction and the library start-up.
add_executable(test_cpu
  ${CMAKE_CURRENT_LIST_DIR}/cpu_detect_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cpu_hardware_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cpu_qvx_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cpu_report_test.cpp)
target_link_libraries(test_cpu PRIVATE qvx_bitmap GTest::gtest_main)
gtest_discover_tests(test_cpu DISCOVERY_MODE PRE_TEST)

# Links the library for the bitmap object alone, so a start-up that the linker could
# drop would show here.
add_executable(test_cpu_startup ${CMAKE_CURRENT_LIST_DIR}/cpu_startup_test.cpp)
target_link_libraries(test_cpu_startup PRIVATE qvx_bitmap GTest::gtest_main)
gtest_discover_tests(test_cpu_startup DISCOVERY_MODE PRE_TEST)
