# The window: layout, the Run and copy commands driven through the widgets (offscreen),
# and one run of the real program on a virtual X display.
if(NOT TARGET test_qvx)
  return()
endif()

add_executable(test_gui
  ${CMAKE_CURRENT_LIST_DIR}/gui_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_layout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_memo_lines_test.cpp)
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_gui PRIVATE qvx_gui qvx_fixture_dir Qt6::Test GTest::gtest)
gtest_discover_tests(test_gui DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)

find_package(X11)
if(NOT X11_FOUND)
  return()
endif()
# Kept out of bin/, where the product's programs lie.
add_executable(gui_close_window ${CMAKE_CURRENT_LIST_DIR}/gui_close_window.cpp)
target_link_libraries(gui_close_window PRIVATE X11::X11)
set_target_properties(gui_close_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures)
set(QVX_GUI_SANITIZER_ENVIRONMENT)
if(QVX_SANITIZE)
  # On a real display Qt's D-Bus connection keeps a buffer until exit that reads as a
  # leak and would fail the program's exit status.
  set(QVX_GUI_SANITIZER_ENVIRONMENT ASAN_OPTIONS=detect_leaks=0)
endif()
add_test(NAME gui_xvfb_run_and_copy
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/xvfb_test.sh
          $<TARGET_FILE:test_qvx> $<TARGET_FILE:fake_child> $<TARGET_FILE:gui_close_window>)
set_tests_properties(gui_xvfb_run_and_copy PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 120 ENVIRONMENT "${QVX_GUI_SANITIZER_ENVIRONMENT}")
