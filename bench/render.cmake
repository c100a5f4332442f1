# bench_render: parse, both layout passes and drawing of a maximal report at 1920 x 1080.
add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(bench_render PRIVATE quorvel_render benchmark::benchmark)
