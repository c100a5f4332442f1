# libFuzzer targets over the report core: splitting + parsing, and the number and colour notations.
foreach(name parse numbers)
    add_executable(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${name}.cpp)
    target_link_libraries(fuzz_${name} PRIVATE quorvel_report)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()
