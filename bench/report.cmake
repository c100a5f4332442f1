# Splitting and parsing a report message of the largest size the feed assembles.
add_executable(bench_report ${CMAKE_CURRENT_LIST_DIR}/report_bench.cpp)
target_link_libraries(bench_report PRIVATE quorvel_report benchmark::benchmark benchmark::benchmark_main)
