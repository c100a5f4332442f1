# fuzz_assembly: a byte string cut into a datagram sequence, through classification, assembly, splitting
# and the report parser.
add_executable(fuzz_assembly ${CMAKE_CURRENT_LIST_DIR}/fuzz_assembly.cpp)
target_link_libraries(fuzz_assembly PRIVATE quorvel_feed_core)
target_link_options(fuzz_assembly PRIVATE -fsanitize=fuzzer)
