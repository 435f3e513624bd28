# The drawing kernels and QVX's drawing operations; pixman is the reference for the
# blend and is linked here only.
add_executable(test_kernels
  ${CMAKE_CURRENT_LIST_DIR}/kernels_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qvx_draw_test.cpp)
target_link_libraries(test_kernels PRIVATE qvx_bitmap PkgConfig::PIXMAN GTest::gtest_main)
gtest_discover_tests(test_kernels DISCOVERY_MODE PRE_TEST)
