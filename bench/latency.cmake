# frame_latency: end marker to frame on screen for maximal reports, the real program under its own Xvfb
# (a measuring tool run by hand, not a test).
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB_DAMAGE REQUIRED IMPORTED_TARGET xcb xcb-damage)
add_executable(frame_latency ${CMAKE_CURRENT_LIST_DIR}/frame_latency.cpp)
target_link_libraries(frame_latency PRIVATE quorvel_send PkgConfig::XCB_DAMAGE)
add_dependencies(frame_latency quorvel)
