# A real run written as the HTML report page, for the README's picture of a report.
add_executable(report_page ${CMAKE_CURRENT_SOURCE_DIR}/report_page.cpp)
target_link_libraries(report_page PRIVATE qvx_app_core)
target_compile_definitions(report_page PRIVATE QVX_VERSION="${PROJECT_VERSION}")
