# The pty session library (pty_harness.cpp, and relay.cpp, the link it may
# run the program through), defined once for whichever of
# tests/e2e and bench/ comes first.
if(NOT TARGET lookat_pty_harness)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET GLOBAL vterm)
  find_package(Threads REQUIRED)
  add_library(lookat_pty_harness STATIC ${CMAKE_SOURCE_DIR}/tests/e2e/pty_harness.cpp
                                        ${CMAKE_SOURCE_DIR}/tests/e2e/relay.cpp)
  target_include_directories(lookat_pty_harness PUBLIC ${CMAKE_SOURCE_DIR}/tests/e2e
                             PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(lookat_pty_harness PUBLIC PkgConfig::VTERM util Threads::Threads)
  # For sanitizer builds: what the programs under test may leave at exit.
  target_compile_definitions(lookat_pty_harness PRIVATE
    LOOKAT_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/e2e/lsan.supp")
endif()
