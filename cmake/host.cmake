# Host configuration: the portable core against the in-memory registry, natively.
add_library(quorvane_memory_platform STATIC
    tests/support/memory_registry.cpp
    tests/support/fake_platform.cpp
    tests/host/memory_backend.cpp)
target_include_directories(quorvane_memory_platform PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quorvane_memory_platform PUBLIC quorvane_core)

if(QUORVANE_FUZZ)
    # Each tests/fuzz/NAME_fuzz.cpp is a target; scripts/test.sh runs the same list.
    file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
    foreach(source ${fuzz_sources})
        get_filename_component(target ${source} NAME_WE)
        add_executable(${target} ${source})
        target_link_libraries(${target} PRIVATE quorvane_memory_platform)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    endforeach()
    return()
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(host_tests
    tests/contract/store_contract_test.cpp
    tests/contract/actions_contract_test.cpp
    tests/host/removal_test.cpp
    tests/host/store_host_test.cpp
    tests/host/actions_host_test.cpp
    tests/host/fatal_test.cpp
    tests/host/lifecycle_test.cpp
    tests/host/code_page_test.cpp)
target_link_libraries(host_tests PRIVATE quorvane_memory_platform GTest::gtest_main)
gtest_discover_tests(host_tests DISCOVERY_MODE PRE_TEST)

add_executable(registry_calls bench/registry_calls.cpp)
target_link_libraries(registry_calls PRIVATE quorvane_memory_platform)

find_package(benchmark QUIET)
if(benchmark_FOUND)
    add_executable(actions_benchmark bench/actions_benchmark.cpp)
    target_link_libraries(actions_benchmark PRIVATE quorvane_memory_platform benchmark::benchmark)
endif()
