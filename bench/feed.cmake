# bench_feed: handling of the largest report message, and memory under fragments without an end marker.
add_executable(bench_feed ${CMAKE_CURRENT_LIST_DIR}/feed_bench.cpp)
target_link_libraries(bench_feed PRIVATE quorvel_feed quorvel_send benchmark::benchmark)
