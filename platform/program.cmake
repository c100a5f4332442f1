# The program's own folder, in the build tree and in an installed tree.
if(NOT QUORVEL_FUZZ_ONLY)
    file(RELATIVE_PATH quorvel_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/quorvel)
    target_sources(quorvel_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProgramFolder.cpp)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/ProgramFolder.cpp APPEND
                 PROPERTY COMPILE_DEFINITIONS QUORVEL_DATA_FROM_BIN="${quorvel_data_from_bin}")
endif()
