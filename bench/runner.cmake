# Cost of one child start through the runner, next to a bare spawn loop.

# The same trivial child linked statically and dynamically: the dynamic one is what
# the real children are, the static one shows the runner's own share best. Built
# without sanitizers (a static program cannot carry them) and kept out of bin/.
foreach(Kind static dynamic)
  add_executable(trivial_child_${Kind} ${CMAKE_CURRENT_SOURCE_DIR}/trivial_child.c)
  set_target_properties(trivial_child_${Kind} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures)
  target_compile_options(trivial_child_${Kind} PRIVATE -fno-sanitize=all)
  target_link_options(trivial_child_${Kind} PRIVATE -fno-sanitize=all)
endforeach()
target_link_options(trivial_child_static PRIVATE -static)

add_executable(bench_runner
  ${CMAKE_CURRENT_SOURCE_DIR}/runner_bench.cpp
  ${PROJECT_SOURCE_DIR}/app/process_runner.cpp
  ${PROJECT_SOURCE_DIR}/app/interrupt_watch.cpp
  ${PROJECT_SOURCE_DIR}/report/string_list.cpp)
target_include_directories(bench_runner PRIVATE ${PROJECT_SOURCE_DIR}/app ${PROJECT_SOURCE_DIR}/report)
target_compile_definitions(bench_runner PRIVATE
  TRIVIAL_STATIC_CHILD="$<TARGET_FILE:trivial_child_static>"
  TRIVIAL_DYNAMIC_CHILD="$<TARGET_FILE:trivial_child_dynamic>")
add_dependencies(bench_runner trivial_child_static trivial_child_dynamic)
target_link_libraries(bench_runner PRIVATE benchmark::benchmark)
