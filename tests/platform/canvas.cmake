# The drawing layer: number formats, system colours, text decoding, fonts and the canvas.
add_executable(canvas_tests ${PROJECT_SOURCE_DIR}/tests/DrawingTestMain.cpp ${CMAKE_CURRENT_LIST_DIR}/FormattingTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CanvasTest.cpp ${CMAKE_CURRENT_LIST_DIR}/BitmapTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PixelArenaTest.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/TextWidthsTest.cpp)
target_link_libraries(canvas_tests PRIVATE quorvel_platform Qt6::Gui GTest::gtest)
quorvel_discover_tests_in_locales(canvas_tests ENVIRONMENT QT_QPA_PLATFORM=offscreen)
