# Pictures: raster formats through Qt's image readers, metafiles through libemf2svg (EMF) and libwmf (WMF),
# both turned into SVG and drawn with Qt Svg.
if(NOT QUORVEL_FUZZ_ONLY)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LIBWMF REQUIRED IMPORTED_TARGET libwmf)
    find_library(EMF2SVG_LIBRARY emf2svg REQUIRED)
    find_path(EMF2SVG_INCLUDE_DIR emf2svg.h REQUIRED)

    target_sources(quorvel_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Picture.cpp)
    target_include_directories(quorvel_platform PRIVATE ${EMF2SVG_INCLUDE_DIR})
    target_link_libraries(quorvel_platform PUBLIC Qt6::Svg PRIVATE ${EMF2SVG_LIBRARY} PkgConfig::LIBWMF)
endif()
