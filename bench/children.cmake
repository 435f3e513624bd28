# The two child benchmark programs: one source, linked once with the platform's
# allocator (bench_std.exe) and once with mimalloc (bench_fmm.exe).
add_library(qvx_bench_child STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/bench_options.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/noise_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/result_line.cpp)
target_include_directories(qvx_bench_child PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qvx_bench_child PUBLIC qvx_bitmap qvx_protocol)

foreach(QVX_CHILD std fmm)
  add_executable(bench_${QVX_CHILD}
    ${CMAKE_CURRENT_SOURCE_DIR}/child_main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/allocator_info.cpp)
  set_target_properties(bench_${QVX_CHILD} PROPERTIES OUTPUT_NAME bench_${QVX_CHILD}.exe)
  target_compile_definitions(bench_${QVX_CHILD} PRIVATE
    QVX_BENCH_PROGRAM="bench_${QVX_CHILD}.exe" QVX_VERSION="${PROJECT_VERSION}")
  target_link_libraries(bench_${QVX_CHILD} PRIVATE qvx_bench_child)
endforeach()
target_compile_definitions(bench_fmm PRIVATE QVX_BENCH_MIMALLOC)
target_link_libraries(bench_fmm PRIVATE mimalloc)
