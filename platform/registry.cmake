# The settings store (a registry kept in one export file, the file format apart) and the error box's text rule.
target_sources(quorvel_platform_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ErrorText.cpp)
if(NOT QUORVEL_FUZZ_ONLY)
    target_sources(quorvel_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/RegistryFile.cpp)
endif()
