# Windows configuration: the Windows platform layer, and the tests run under Wine against its
# real registry.
add_library(quorvane_win32 STATIC src/platform/win32_platform.cpp)
target_link_libraries(quorvane_win32 PUBLIC quorvane_core)

# GoogleTest built from source with the cross compiler; statically linked so that the test
# programs need no MinGW runtime in the prefix.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_executable(win32_tests
    tests/contract/store_contract_test.cpp
    tests/contract/actions_contract_test.cpp
    tests/win32/real_backend.cpp
    tests/win32/system_library_test.cpp)
target_include_directories(win32_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(win32_tests PRIVATE quorvane_win32 gtest_main advapi32)
target_link_options(win32_tests PRIVATE -static)
add_test(NAME win32_tests COMMAND win32_tests)

# A library beside the test program, to show that system libraries are never taken from there.
add_library(quorvane_probe SHARED tests/win32/probe_library.cpp)
set_target_properties(quorvane_probe PROPERTIES PREFIX "" OUTPUT_NAME quorvane_probe)
target_link_options(quorvane_probe PRIVATE -static)
add_dependencies(win32_tests quorvane_probe)
