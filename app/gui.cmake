# The window program test_qvx, and the install rules for every program of the system.
# Included by app/CMakeLists.txt.

# The programs are installed side by side: test_qvx starts its children from its own
# directory. The benchmark children are defined after this directory, so the rules are
# laid down once the whole tree is read.
function(qvx_install_programs)
  foreach(Program test_qvx test_qvx_cli bench_std bench_fmm)
    if(TARGET ${Program})
      install(TARGETS ${Program} RUNTIME DESTINATION bin)
    endif()
  endforeach()
  if(TARGET test_qvx)
    install(FILES ${CMAKE_SOURCE_DIR}/app/test_qvx.desktop DESTINATION share/applications)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qvx_install_programs)

if(NOT QVX_BUILD_GUI)
  return()
endif()

# The window and its parts, in a library of their own so tests can drive them.
add_library(qvx_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/main_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_form.h
  ${CMAKE_CURRENT_LIST_DIR}/memo_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp)
set_target_properties(qvx_gui PROPERTIES AUTOMOC ON)
target_include_directories(qvx_gui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qvx_gui PUBLIC qvx_app_core Qt6::Widgets)

add_executable(test_qvx ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(test_qvx PRIVATE qvx_gui)
