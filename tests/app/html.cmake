# The HTML report page and its charts; the page is parsed with Qt's XML reader, and a
# headless browser draws it where one is installed.
find_package(Qt6 REQUIRED COMPONENTS Core Gui)
add_executable(test_html_report
  ${CMAKE_CURRENT_LIST_DIR}/svg_chart_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/html_report_test.cpp)
target_link_libraries(test_html_report PRIVATE qvx_app_core Qt6::Core Qt6::Gui GTest::gtest_main)
gtest_discover_tests(test_html_report DISCOVERY_MODE PRE_TEST)
