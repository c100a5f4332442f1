# Pictures: every format from real files made by the test.
add_executable(picture_tests ${CMAKE_CURRENT_LIST_DIR}/PictureTest.cpp)
target_link_libraries(picture_tests PRIVATE quorvel_platform Qt6::Gui GTest::gtest)
gtest_discover_tests(picture_tests DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
