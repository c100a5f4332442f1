# memory_soak: resident memory over a long run of reports with new titles and numbers (prints, no timing).
add_executable(memory_soak ${CMAKE_CURRENT_LIST_DIR}/memory_soak.cpp)
target_link_libraries(memory_soak PRIVATE quorvel_feed quorvel_render quorvel_send)
