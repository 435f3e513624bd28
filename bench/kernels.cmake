# Speed of the drawing kernels against pixman and memset/memcpy; see
# scripts/bench_kernels.sh for the runs per pixman tier.
add_executable(bench_kernels ${CMAKE_CURRENT_SOURCE_DIR}/kernels_bench.cpp)
target_link_libraries(bench_kernels PRIVATE qvx_bitmap benchmark::benchmark PkgConfig::PIXMAN)
