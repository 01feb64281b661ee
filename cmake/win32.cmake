# Windows configuration: the Windows platform layer, and the tests run under Wine against its
# real registry.
add_library(quorvane_win32 STATIC src/platform/win32_platform.cpp src/platform/win32_start.cpp)
target_link_libraries(quorvane_win32 PUBLIC quorvane_core)

# Small code: no exception tables or type information, unused sections dropped at link time.
set(QUORVANE_SMALL_CODE -Os -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables)
target_compile_options(quorvane_core PRIVATE ${QUORVANE_SMALL_CODE})
target_compile_options(quorvane_win32 PRIVATE ${QUORVANE_SMALL_CODE})

enable_language(RC)
# The version resource and the manifest, made from VERSION; res/quorvane.rc finds them through
# the include path.
set(QUORVANE_GENERATED ${CMAKE_BINARY_DIR}/generated)
string(REPLACE "." "," QUORVANE_VERSION_NUMBERS "${PROJECT_VERSION}")
configure_file(res/version.h.in ${QUORVANE_GENERATED}/version.h @ONLY)
configure_file(res/quorvane.manifest.in ${QUORVANE_GENERATED}/quorvane.manifest @ONLY)

# The window and its link label, shared by the program and the end-to-end driver.
add_library(quorvane_window STATIC src/ui/main_window.cpp src/ui/link_label.cpp
    src/ui/desktop_shell.cpp)
target_compile_options(quorvane_window PRIVATE ${QUORVANE_SMALL_CODE})
# uuid: the interface identifiers, data only; shell32, ole32 and oleaut32 are bound at run time.
target_link_libraries(quorvane_window PUBLIC quorvane_win32 uuid)

# The program: statically linked, so that it imports only system libraries. No time stamp in
# the header, so that a build of the same sources gives the same bytes wherever and whenever
# it runs, and a copy can be checked against them.
add_executable(Quorvane WIN32
    src/app/win32_main.cpp
    src/app/win32_library.cpp
    src/platform/win32_runtime.cpp
    res/quorvane.rc)
target_compile_options(Quorvane PRIVATE ${QUORVANE_SMALL_CODE})
target_include_directories(Quorvane PRIVATE ${QUORVANE_GENERATED})
target_link_libraries(Quorvane PRIVATE quorvane_window user32 gdi32 advapi32)
target_link_options(Quorvane PRIVATE -static -s -Wl,--gc-sections -Wl,--no-insert-timestamp)

add_test(NAME executable_check
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/check_executable.sh $<TARGET_FILE:Quorvane>)

# The end-to-end driver and the stand-ins for java.exe and the browser.
add_executable(e2e_driver tests/e2e/driver.cpp tests/support/win32_helpers.cpp)
target_include_directories(e2e_driver PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# The driver is no elevated program: it may import the shell, for its wide command line.
target_link_libraries(e2e_driver PRIVATE quorvane_window user32 gdi32 shell32 advapi32 userenv)
target_link_options(e2e_driver PRIVATE -static)
# The driver speaks UTF-8 (its reports, its arguments); the program's GBK texts come from the
# libraries it links, converted where they are compared.
# (A source file's own options come last on the command line, so they win.)
set_source_files_properties(tests/e2e/driver.cpp PROPERTIES COMPILE_OPTIONS -fexec-charset=UTF-8)
add_executable(probe_program tests/e2e/probe_program.cpp)
target_link_options(probe_program PRIVATE -static)
add_test(NAME end_to_end
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.sh ${CMAKE_BINARY_DIR})
# The rounds run side by side, two a core: about 5.5 minutes on 2 cores (taskset -c 2,3).
set_tests_properties(end_to_end PROPERTIES TIMEOUT 2700)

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
    tests/win32/system_library_test.cpp
    tests/win32/main_window_test.cpp
    tests/win32/link_open_test.cpp
    tests/win32/repetition_test.cpp
    tests/win32/screen_text_test.cpp
    tests/win32/guide_test.cpp
    tests/win32/code_page_test.cpp
    tests/win32/action_lock_test.cpp
    tests/support/win32_helpers.cpp
    res/quorvane.rc)
target_include_directories(win32_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${QUORVANE_GENERATED})
# The guide for Windows users, read through Wine's drive Z:, which is the Unix root.
target_compile_definitions(win32_tests PRIVATE
    "QUORVANE_GUIDE_PATH=\"Z:${CMAKE_SOURCE_DIR}/docs/windows-guide.txt\"")
target_link_libraries(win32_tests PRIVATE quorvane_window gtest_main user32 gdi32 advapi32 psapi
    ole32)
target_link_options(win32_tests PRIVATE -static)
# The tests that talk to Wine's own desktop shell, and those in which the (fake) shell stalls
# for the whole limit at each step, each in a process of their own beside the rest.
set(QUORVANE_OWN_PROCESS_TESTS "RealDesktopShell.*:ShellStall.*")
add_test(NAME win32_tests COMMAND win32_tests "--gtest_filter=-${QUORVANE_OWN_PROCESS_TESTS}")
add_test(NAME win32_desktop_shell COMMAND win32_tests "--gtest_filter=RealDesktopShell.*")
add_test(NAME win32_shell_stalls COMMAND win32_tests "--gtest_filter=ShellStall.*")

# The code page's own tests once more under each code page a prefix can be given, each with its
# own prefix, so that runs side by side do not share a wineserver under different locales.
set(QUORVANE_CODE_PAGE_FILTER "--gtest_filter=CodePageOfTheSystem.*:ScreenText.*:ScreenTextDeathTest.*")
foreach(code_page_locale 932:ja_JP.UTF-8 949:ko_KR.UTF-8 950:zh_TW.UTF-8 1252:en_US.UTF-8)
    string(REPLACE ":" ";" pair ${code_page_locale})
    list(GET pair 0 code_page)
    list(GET pair 1 locale)
    add_test(NAME win32_code_page_${code_page}
        COMMAND win32_tests ${QUORVANE_CODE_PAGE_FILTER})
    set_tests_properties(win32_code_page_${code_page} PROPERTIES ENVIRONMENT
        "QUORVANE_LOCALE=${locale};QUORVANE_CODE_PAGE=${code_page};\
WINEPREFIX=${CMAKE_SOURCE_DIR}/build/test-prefix-${code_page}")
endforeach()
# UTF-8 is no locale's code page under Wine: a program's manifest asks for it. The same tests,
# in a program of their own with such a manifest.
add_executable(win32_utf8_tests
    tests/win32/code_page_test.cpp
    tests/win32/screen_text_test.cpp
    tests/win32/utf8_tests.rc)
target_include_directories(win32_utf8_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(win32_utf8_tests PRIVATE quorvane_window gtest_main user32 gdi32 advapi32)
target_link_options(win32_utf8_tests PRIVATE -static)
add_test(NAME win32_code_page_65001 COMMAND win32_utf8_tests)
set_tests_properties(win32_code_page_65001 PROPERTIES ENVIRONMENT
    "QUORVANE_CODE_PAGE=65001;WINEPREFIX=${CMAKE_SOURCE_DIR}/build/test-prefix-65001")

# A library beside the test program, to show that system libraries are never taken from there;
# copies of it, under system libraries' names, are placed beside Quorvane.exe by the end-to-end
# test. It imports kernel32 alone, so no C runtime.
add_library(quorvane_probe SHARED tests/win32/probe_library.cpp)
set_target_properties(quorvane_probe PROPERTIES PREFIX "" OUTPUT_NAME quorvane_probe)
target_compile_options(quorvane_probe PRIVATE ${QUORVANE_SMALL_CODE})
target_link_options(quorvane_probe PRIVATE -nostdlib -Wl,--entry,_ProbeEntry@12)
target_link_libraries(quorvane_probe PRIVATE kernel32)
add_dependencies(win32_tests quorvane_probe probe_program)

# Figures: the yardstick program, and timers that run under Wine.
add_executable(minimal_window WIN32 bench/minimal_window.cpp)
target_compile_options(minimal_window PRIVATE ${QUORVANE_SMALL_CODE})
target_link_options(minimal_window PRIVATE -static -s -Wl,--gc-sections)
add_executable(start_timer bench/start_timer.cpp)
target_link_options(start_timer PRIVATE -static)
add_executable(install_timer bench/install_timer.cpp)
target_link_libraries(install_timer PRIVATE quorvane_win32 advapi32)
target_link_options(install_timer PRIVATE -static)
