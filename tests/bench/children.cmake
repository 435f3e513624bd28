# The child benchmark programs, run as processes, and their timing and output units.
add_executable(test_children
  ${CMAKE_CURRENT_LIST_DIR}/children_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/noise_result_test.cpp)
target_link_libraries(test_children PRIVATE qvx_bench_child GTest::gtest_main)
target_include_directories(test_children PRIVATE ${CMAKE_SOURCE_DIR}/tests/fixtures)
target_compile_definitions(test_children PRIVATE
  QVX_TEST_BENCH_STD="$<TARGET_FILE:bench_std>"
  QVX_TEST_BENCH_FMM="$<TARGET_FILE:bench_fmm>"
  $<$<BOOL:${QVX_SANITIZE}>:QVX_TEST_SANITIZED>)
add_dependencies(test_children bench_std bench_fmm)
gtest_discover_tests(test_children DISCOVERY_MODE PRE_TEST)
