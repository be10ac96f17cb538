# Helpers that keep each test, benchmark and fuzz folder self-contained.
include(${CMAKE_CURRENT_LIST_DIR}/TutoraPch.cmake)

# tutora_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>]
#                 [TIMEOUT <seconds>] [XVFB] [NO_SANITIZER <reason>])
# One QtTest executable under CTest. Each test gets its own HOME and runtime folder so the
# client's application-data folder, settings and database are private to it.
# NO_SANITIZER gives the reason a test cannot run in the sanitizer build; it carries the label
# "nosanitizer", which that run leaves out.
# A test named in tests/sanitize-core.txt carries the label "sancore".
function(tutora_add_test)
    cmake_parse_arguments(T "XVFB" "NAME;TIMEOUT;NO_SANITIZER" "SOURCES;LIBS;LABELS" ${ARGN})
    if(T_NO_SANITIZER)
        list(APPEND T_LABELS nosanitizer)
    endif()
    if(T_NAME IN_LIST TUTORA_SANITIZE_CORE_TESTS)
        list(APPEND T_LABELS sancore)
        set_property(GLOBAL APPEND PROPERTY TUTORA_SANITIZE_CORE_FOUND ${T_NAME})
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    tutora_use_test_pch(${T_NAME} ${T_LIBS})
    # Mostly empty (a test's moc output is included by its source): loading the precompiled
    # header would cost more than the file.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    if(TUTORA_SANITIZE AND T_NO_SANITIZER)
        # The sanitizer pass leaves it out: not built there unless asked for by name.
        set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
    target_link_libraries(${T_NAME} PRIVATE Qt5::Test ${T_LIBS})
    if(TARGET testsupport)
        target_link_libraries(${T_NAME} PRIVATE testsupport)
    endif()
    set(home ${CMAKE_BINARY_DIR}/testhome/${T_NAME})
    # Nothing a test starts may outlive it: a process left running fails the test.
    set(guard)
    if(TARGET leftoverguard)
        set(guard $<TARGET_FILE:leftoverguard>)
        add_dependencies(${T_NAME} leftoverguard)
    endif()
    if(T_XVFB)
        # A private X server whose display number cannot collide with another test's.
        add_test(NAME ${T_NAME} COMMAND ${guard} ${CMAKE_SOURCE_DIR}/tests/support/xvfbrun
                 "-screen 0 1280x800x24 -nolisten tcp" $<TARGET_FILE:${T_NAME}>)
        set(platform xcb)
    else()
        add_test(NAME ${T_NAME} COMMAND ${guard} $<TARGET_FILE:${T_NAME}>)
        set(platform offscreen)
    endif()
    set(env "QT_QPA_PLATFORM=${platform}" "HOME=${home}" "XDG_DATA_HOME=${home}/.local/share"
            "XDG_CONFIG_HOME=${home}/.config" "XDG_RUNTIME_DIR=${home}/run" "SDL_AUDIODRIVER=dummy"
            "TUTORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "TUTORA_BINARY_DIR=${CMAKE_BINARY_DIR}"
            "TUTORA_TIME_SERVERS=" # no time server: a test never asks the public ones
            # no sound server unless a test starts its own; and none is ever started by a client
            "PULSE_SERVER=unix:${home}/run/no-sound-server")
    if(TARGET Tutora)
        list(APPEND env "TUTORA_BIN=$<TARGET_FILE:Tutora>")
    endif()
    if(TARGET Renovo)
        list(APPEND env "RENOVO_BIN=$<TARGET_FILE:Renovo>")
    endif()
    if(TARGET classserverpeer)
        list(APPEND env "CLASS_SERVER_PEER_BIN=$<TARGET_FILE:classserverpeer>")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    if(TUTORA_SANITIZE)
        # Instrumented code runs a few times slower; the bound is for a hung test, not speed.
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
    endif()
    # QtTest's own bound on one test function (300 s by default) follows the test's bound, so a
    # slow but live run under load is not cut short by it.
    list(APPEND env "QTEST_FUNCTION_TIMEOUT=${T_TIMEOUT}000")
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT}
                         LABELS "${T_LABELS}")
    # Created fresh at configure time; a test that needs an empty folder removes its content.
    file(MAKE_DIRECTORY ${home}/run)
    file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# tutora_fuzz_target(NAME <name> SOURCES <files...> [LIBS <libs...>] [SECONDS <n>])
# In a fuzz build (clang, TUTORA_FUZZ=ON) this builds the libFuzzer binary fuzz_<name>.
# In the normal build it registers a bounded run of that binary as a CTest test, when a
# fuzz build folder was given, seeded with the folder's corpus/.
function(tutora_fuzz_target)
    cmake_parse_arguments(F "" "NAME;SECONDS" "SOURCES;LIBS" ${ARGN})
    if(NOT F_SECONDS)
        set(F_SECONDS 15)
    endif()
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    if(TUTORA_FUZZ)
        add_executable(fuzz_${F_NAME} ${F_SOURCES})
        # No recoverable handlers: undefined behaviour ends the run as a crash does.
        target_compile_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined
                               -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_include_directories(fuzz_${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tutora
                                   ${CMAKE_SOURCE_DIR}/tutora/clsrc ${CMAKE_SOURCE_DIR}/renovo)
        target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS})
        # All fuzz binaries in one folder: the one the normal build's TUTORA_FUZZ_BIN_DIR names.
        set_target_properties(fuzz_${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fuzz)
    elseif(TUTORA_FUZZ_BIN_DIR)
        set(work ${CMAKE_BINARY_DIR}/fuzzwork/${F_NAME})
        file(MAKE_DIRECTORY ${work})
        # The first folder receives new inputs; the seed corpus in the source tree stays read-only.
        add_test(NAME fuzz_${F_NAME}
                 COMMAND ${TUTORA_FUZZ_BIN_DIR}/fuzz_${F_NAME} -max_total_time=${F_SECONDS}
                         -rss_limit_mb=2048 -timeout=10 ${work} ${corpus})
        set_tests_properties(fuzz_${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 300
                             ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/fuzz/lsan-qt.supp;ASAN_OPTIONS=fast_unwind_on_malloc=0:malloc_context_size=64")
    endif()
endfunction()

# tutora_add_bench(NAME <name> SOURCES <files...> [LIBS <libs...>])
# A benchmark program: it prints figures, it asserts nothing and is not a test.
function(tutora_add_bench)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(bench_${B_NAME} ${B_SOURCES})
    target_link_libraries(bench_${B_NAME} PRIVATE ${B_LIBS})
    if(TARGET testsupport)
        target_link_libraries(bench_${B_NAME} PRIVATE testsupport)
    endif()
    if(TARGET benchmarks)
        add_dependencies(benchmarks bench_${B_NAME})
    endif()
endfunction()

# Adds every immediate sub-folder of the current folder that has its own CMakeLists.txt.
macro(tutora_add_subfolders)
    file(GLOB _subs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _subs)
    foreach(_sub ${_subs})
        if(IS_DIRECTORY ${_sub} AND EXISTS ${_sub}/CMakeLists.txt)
            add_subdirectory(${_sub})
        endif()
    endforeach()
endmacro()
