# The drawing layer: number formats, system colours and text decoding (plain C++), and the canvas
# with its fonts on Qt Gui.
target_sources(quorvel_platform_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Formatting.cpp
                                             ${CMAKE_CURRENT_LIST_DIR}/SystemColors.cpp
                                             ${CMAKE_CURRENT_LIST_DIR}/TextDecoding.cpp)
if(NOT QUORVEL_FUZZ_ONLY)
    target_sources(quorvel_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Bitmap.cpp ${CMAKE_CURRENT_LIST_DIR}/PixelArena.cpp ${CMAKE_CURRENT_LIST_DIR}/Canvas.cpp ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp
                                             ${CMAKE_CURRENT_LIST_DIR}/TextWidths.cpp)
endif()
