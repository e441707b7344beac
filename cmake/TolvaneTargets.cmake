# Helpers that every code folder uses to declare its library, its processor-variant units,
# its tests and its benchmarks. Sources are picked up by name so that adding a file needs no
# edit here:
#   <concept>.cpp            common code, x86-64 baseline
#   <concept>_<variant>.cpp  one processor variant's bodies, built with that variant's flags
#   tests/<name>_test.cpp    GoogleTest cases of the folder's test executable
#   bench/<name>_bench.cpp   Google Benchmark cases of the folder's benchmark executable

set(TOLVANE_VARIANTS pt sa sb sm sc va vb)

# pt and sa are the x86-64 baseline (SSE2). sc stays at SSE4.1, the level at which that
# variant is chosen, so its code can never use an instruction the selection did not check.
set(TOLVANE_VARIANT_FLAGS_pt "")
set(TOLVANE_VARIANT_FLAGS_sa "")
set(TOLVANE_VARIANT_FLAGS_sb -mssse3)
set(TOLVANE_VARIANT_FLAGS_sm -mssse3 -mmovbe)
set(TOLVANE_VARIANT_FLAGS_sc -msse4.1)
set(TOLVANE_VARIANT_FLAGS_va -mavx)
set(TOLVANE_VARIANT_FLAGS_vb -mavx2 -mfma -mbmi -mbmi2)

# Variants whose objects must hold no VEX-encoded instruction.
set(TOLVANE_NON_VEX_VARIANTS pt sa sb sm sc)

# tolvane_library(<name> [DIRS <dir>...] [LIBS <lib>...])
# Builds static library <name> from the sources of the current folder (and DIRS below it).
# Variant units go into one object library per variant, <name>_<variant>, so their flags
# never leak into other code.
function(tolvane_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
    set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(d IN LISTS ARG_DIRS)
        list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${d})
    endforeach()
    set(sources "")
    foreach(d IN LISTS dirs)
        file(GLOB found CONFIGURE_DEPENDS ${d}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    set(common ${sources})
    set(variant_targets "")
    foreach(v IN LISTS TOLVANE_VARIANTS)
        set(vsources ${sources})
        list(FILTER vsources INCLUDE REGEX "_${v}\\.cpp$")
        list(FILTER common EXCLUDE REGEX "_${v}\\.cpp$")
        if(vsources)
            add_library(${name}_${v} OBJECT ${vsources})
            target_compile_options(${name}_${v} PRIVATE ${TOLVANE_VARIANT_FLAGS_${v}}
                                   ${TOLVANE_VARIANT_CXX_FLAGS})
            target_compile_definitions(${name}_${v} PRIVATE TOLVANE_VARIANT_${v}=1)
            target_link_libraries(${name}_${v} PRIVATE ${ARG_LIBS})
            list(APPEND variant_targets ${name}_${v})
            set_property(GLOBAL APPEND PROPERTY TOLVANE_VARIANT_OBJECT_TARGETS_${v} ${name}_${v})
        endif()
    endforeach()
    add_library(${name} STATIC ${common})
    foreach(t IN LISTS variant_targets)
        target_sources(${name} PRIVATE $<TARGET_OBJECTS:${t}>)
    endforeach()
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY TOLVANE_BASE_OBJECT_TARGETS ${name})
endfunction()

# tolvane_tests(<name> LIBS <lib>... [SOURCES <extra>...])
# One GoogleTest executable per folder from tests/*_test.cpp, with three exceptions:
#   tests/*_alone_test.cpp    each in an executable of its own, for cases that need a fresh
#                             process (state that the library sets once per process); its main
#                             is GoogleTest's own and makes no start-up call;
#   tests/*_large_test.cpp    long runs, labelled "large" and left out of the default run;
#   tests/*_threads_test.cpp  cases where threads meet, in <name>_threads labelled "threads":
#                             the ThreadSanitizer preset builds and runs only these, through
#                             the umbrella target threads_tests (no preset edit needed).
function(tolvane_tests name)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    set(large ${tests})
    list(FILTER large INCLUDE REGEX "_large_test\\.cpp$")
    set(alone ${tests})
    list(FILTER alone INCLUDE REGEX "_alone_test\\.cpp$")
    set(threads ${tests})
    list(FILTER threads INCLUDE REGEX "_threads_test\\.cpp$")
    list(FILTER tests EXCLUDE REGEX "_(large|alone|threads)_test\\.cpp$")
    list(APPEND tests ${ARG_SOURCES})
    # Every other test executable's main makes the programs' start-up call (vspStartUp).
    set(main testsupport_test_main)
    if(tests)
        tolvane_test_executable(${name} "" "${ARG_LIBS};${main}" ${tests})
    endif()
    if(threads)
        tolvane_test_executable(${name}_threads threads "${ARG_LIBS};${main}" ${threads})
        set_property(GLOBAL APPEND PROPERTY TOLVANE_THREADS_TESTS ${name}_threads)
    endif()
    if(large AND TOLVANE_BUILD_LARGE_TESTS)
        tolvane_test_executable(${name}_large large "${ARG_LIBS};${main}" ${large})
    endif()
    foreach(src IN LISTS alone)
        get_filename_component(stem ${src} NAME_WE)
        tolvane_test_executable(${name}_${stem} "" "${ARG_LIBS};GTest::gtest_main" ${src})
    endforeach()
endfunction()

# tolvane_test_executable(<exe> <label or ""> <libs> <source>...)
function(tolvane_test_executable exe label libs)
    add_executable(${exe} ${ARGN})
    target_link_libraries(${exe} PRIVATE ${libs} testsupport GTest::gtest)
    target_compile_options(${exe} PRIVATE ${TOLVANE_TEST_CXX_FLAGS} ${TOLVANE_TEST_OPT_FLAGS})
    set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    tolvane_test_precompiled_header(${exe} "${libs}")
    if(NOT TOLVANE_TEST_PER_CASE)
        # One ctest test for the whole executable; its log names only the failing cases.
        add_test(NAME ${exe} COMMAND ${exe} --gtest_brief=1)
        if(label)
            set_tests_properties(${exe} PROPERTIES LABELS ${label})
        endif()
    elseif(label)
        gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             PROPERTIES LABELS ${label})
    else()
        gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    endif()
endfunction()

# tolvane_test_precompiled_header(<exe> <libs>)
# Test sources spend much of their compile time reading GoogleTest's header (and Qt's, for the
# GUI tests). Every test executable therefore reuses one precompiled header per build tree:
# GoogleTest, plus the Qt classes of the window layer for executables that link the GUI test
# bench (those compile position-independent with Qt's definitions, so they need a header of
# their own). Each is built once by a small object library carrying the same test flags.
# A compiler launcher (a compiler cache) cannot reuse objects built against a precompiled
# header, so with a launcher set, or TOLVANE_TEST_PCH off, sources are compiled as written.
function(tolvane_test_precompiled_header exe libs)
    if(NOT TOLVANE_TEST_PCH OR CMAKE_CXX_COMPILER_LAUNCHER)
        return()
    endif()
    if("platform_gui_testbench" IN_LIST libs)
        set(owner tolvane_gui_test_pch)
        set(headers <gtest/gtest.h> <QApplication> <QEvent> <QFont> <QImage> <QWidget>)
        set(owner_libs GTest::gtest Qt6::Widgets Qt6::Gui)
        set(owner_definitions QT_NO_KEYWORDS)  # as platform_gui gives its users
    else()
        set(owner tolvane_test_pch)
        set(headers <gtest/gtest.h>)
        set(owner_libs GTest::gtest)
        set(owner_definitions)
    endif()
    if(NOT TARGET ${owner})
        set(source ${CMAKE_BINARY_DIR}/${owner}.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "// precompiled header of the test executables\n")
        add_library(${owner} OBJECT ${source})
        target_link_libraries(${owner} PRIVATE ${owner_libs})
        target_compile_definitions(${owner} PRIVATE ${owner_definitions})
        target_compile_options(${owner} PRIVATE ${TOLVANE_TEST_CXX_FLAGS} ${TOLVANE_TEST_OPT_FLAGS}
                               -pthread)
        target_precompile_headers(${owner} PRIVATE ${headers})
    endif()
    target_precompile_headers(${exe} REUSE_FROM ${owner})
    # Some libraries (PortAudio) pass -pthread to their users, which defines _REENTRANT, and a
    # header precompiled without that macro is refused: every test source gets -pthread.
    target_compile_options(${exe} PRIVATE -pthread)
    # g++ 12 loses the standard library's own "#pragma GCC diagnostic ignored" of these
    # warnings when its headers come precompiled, and then flags false positives inside
    # std::string (char_traits.h) that the same source compiled as written does not show.
    target_compile_options(${exe} PRIVATE
        $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
    # A source whose flags do not match the header's (a test that reaches Qt without linking
    # the GUI test bench) reads the headers as text instead, with a warning but no failure.
    target_compile_options(${exe} PRIVATE -Wno-error=invalid-pch)
endfunction()

# tolvane_library_precompiled_headers()
# Called once every library is declared. A library source spends about half its compile time
# reading the standard library's headers (and Qt's, in the window layer), so the common
# sources of every tolvane_library reuse one of three precompiled headers, the one whose flags
# match theirs: the standard headers below, built as position-dependent or as
# position-independent code, or those plus the Qt classes the window layer uses, for libraries
# that reach Qt. The processor-variant units keep their own flags and read headers as written.
# Off with a compiler launcher, or with TOLVANE_LIB_PCH off (as for the tests).
set(TOLVANE_LIB_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable>
    <cstdint> <cstdio> <cstring> <filesystem> <functional> <memory> <mutex> <optional>
    <string> <string_view> <thread> <vector>)
set(TOLVANE_LIB_PCH_QT <QApplication> <QImage> <QPainter> <QWidget>)

# Sets <out> to TRUE when <target> links Qt, directly or through the libraries it links.
function(tolvane_reaches_qt target out)
    get_property(known TARGET ${target} PROPERTY TOLVANE_REACHES_QT SET)
    if(known)
        get_property(result TARGET ${target} PROPERTY TOLVANE_REACHES_QT)
        set(${out} ${result} PARENT_SCOPE)
        return()
    endif()
    set(result FALSE)
    get_target_property(linked ${target} LINK_LIBRARIES)
    foreach(l IN LISTS linked)
        if(l MATCHES "^Qt6::")
            set(result TRUE)
        elseif(TARGET ${l} AND NOT l MATCHES "::")
            tolvane_reaches_qt(${l} below)
            if(below)
                set(result TRUE)
            endif()
        endif()
        if(result)
            break()
        endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY TOLVANE_REACHES_QT ${result})
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(tolvane_library_precompiled_headers)
    if(NOT TOLVANE_LIB_PCH OR CMAKE_CXX_COMPILER_LAUNCHER)
        return()
    endif()
    get_property(libs GLOBAL PROPERTY TOLVANE_BASE_OBJECT_TARGETS)
    foreach(t IN LISTS libs)
        tolvane_reaches_qt(${t} qt)
        get_target_property(pic ${t} POSITION_INDEPENDENT_CODE)
        if(qt)
            set(owner tolvane_lib_pch_qt)
        elseif(pic)
            set(owner tolvane_lib_pch_pic)
        else()
            set(owner tolvane_lib_pch)
        endif()
        if(NOT TARGET ${owner})
            set(source ${CMAKE_BINARY_DIR}/${owner}.cpp)
            file(CONFIGURE OUTPUT ${source} CONTENT "// precompiled header of the libraries\n")
            add_library(${owner} OBJECT ${source})
            set(headers ${TOLVANE_LIB_PCH_STD})
            if(qt)
                list(APPEND headers ${TOLVANE_LIB_PCH_QT})
                find_package(Qt6 REQUIRED COMPONENTS Widgets Gui)  # its targets are per folder
                target_link_libraries(${owner} PRIVATE Qt6::Widgets Qt6::Gui)
                target_compile_definitions(${owner} PRIVATE QT_NO_KEYWORDS)  # as platform_gui gives
            elseif(pic)
                set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE ON)
            endif()
            # -pthread (which defines _REENTRANT) on the header and on every library, since
            # some libraries (PortAudio's users) get it from what they link.
            target_compile_options(${owner} PRIVATE -pthread)
            target_precompile_headers(${owner} PRIVATE ${headers})
        endif()
        target_precompile_headers(${t} REUSE_FROM ${owner})
        target_compile_options(${t} PRIVATE -pthread)
    endforeach()
endfunction()

# tolvane_benchmarks(<name> LIBS <lib>...)
# One Google Benchmark executable per folder from bench/*_bench.cpp; scripts/bench runs them.
# Its main makes the programs' start-up call (vspStartUp) first.
function(tolvane_benchmarks name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    if(NOT TOLVANE_BUILD_BENCHMARKS)
        return()
    endif()
    file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_bench.cpp)
    if(benches)
        add_executable(${name} ${benches})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} testsupport_bench_main benchmark::benchmark)
        target_compile_options(${name} PRIVATE ${TOLVANE_TEST_CXX_FLAGS})
        set_property(GLOBAL APPEND PROPERTY TOLVANE_BENCHMARKS ${name})
    endif()
endfunction()

# Checks on the built objects, declared once every library is known:
#  - no VEX-encoded instruction in the baseline, pt, sa, sb, sm and sc objects: such code
#    must run on a processor without AVX;
#  - no weak (vague-linkage) definitions in the objects of the SSSE3 and later variants:
#    the linker keeps one copy of each weak symbol, so an inline helper compiled for AVX2
#    could otherwise replace the baseline copy that portable code calls.
function(tolvane_object_checks)
    set(novex "")
    get_property(base GLOBAL PROPERTY TOLVANE_BASE_OBJECT_TARGETS)
    foreach(t IN LISTS base)
        list(APPEND novex "$<TARGET_OBJECTS:${t}>")
    endforeach()
    foreach(v IN LISTS TOLVANE_NON_VEX_VARIANTS)
        get_property(targets GLOBAL PROPERTY TOLVANE_VARIANT_OBJECT_TARGETS_${v})
        foreach(t IN LISTS targets)
            list(APPEND novex "$<TARGET_OBJECTS:${t}>")
        endforeach()
    endforeach()
    set(noweak "")
    foreach(v sb sm sc va vb)
        get_property(targets GLOBAL PROPERTY TOLVANE_VARIANT_OBJECT_TARGETS_${v})
        foreach(t IN LISTS targets)
            list(APPEND noweak "$<TARGET_OBJECTS:${t}>")
        endforeach()
    endforeach()
    add_test(NAME ObjectCheck.NoVexOutsideAvxVariants
             COMMAND ${PROJECT_SOURCE_DIR}/cmake/check-objects novex ${novex}
             COMMAND_EXPAND_LISTS)
    add_test(NAME ObjectCheck.NoWeakSymbolsInVariantUnits
             COMMAND ${PROJECT_SOURCE_DIR}/cmake/check-objects noweak ${noweak}
             COMMAND_EXPAND_LISTS)
endfunction()

# Checks on the sources: every #include of every C++ file follows the layer table in
# cmake/check-layers (a new folder adds its row there), and the checker still finds
# forbidden includes planted in a scratch tree.
function(tolvane_layer_checks)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME LayerCheck.IncludesFollowTheLayerTable
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/check-layers
                     ${PROJECT_SOURCE_DIR})
    add_test(NAME LayerCheck.FindsPlantedForbiddenIncludes
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/check-layers --selftest)
endfunction()

# tolvane_fuzz_target(<name> <source>... [LIBS <lib>...] [CORPUS <folder>] [THREADS])
# A fuzz target for one parser of outside input, callable from any folder's CMakeLists.txt:
#   tolvane_fuzz_target(hex_file fuzz/hex_file_fuzz.cpp LIBS platform_usb)
# <source> defines extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t), which
# aborts on a finding (a failed check beyond "no crash" calls abort() too), and may define
# LLVMFuzzerInitialize. The committed seed corpus is CORPUS, by default
# fuzz/<name>_corpus/ beside the calling CMakeLists.txt: one file per input, each a small
# valid input the parser accepts, and the empty input "empty".
# Builds executable <name>_fuzz:
#   - in the fuzz preset (clang, TOLVANE_FUZZ) a libFuzzer binary, linked with
#     -fsanitize=fuzzer,address,undefined; scripts/fuzz <name> <seconds> runs it;
#   - in every other preset, the same source with the replay driver
#     (testsupport/fuzz/replay_main.cpp, compiled once into testsupport_fuzz_replay) as its
#     main.
# In every preset, test Fuzz.<name>.ReplaysSeedCorpus (label "fuzz") runs each seed once.
# THREADS: the replay is labelled "threads" as well and the executable joins threads_tests,
# so that the ThreadSanitizer preset replays the corpus too: for parsers that the network
# receive threads run, and harnesses that run a control loop or a receive thread.
function(tolvane_fuzz_target name)
    cmake_parse_arguments(ARG "THREADS" "CORPUS" "LIBS" ${ARGN})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_corpus)
    if(ARG_CORPUS)
        set(corpus ${ARG_CORPUS})
    endif()
    set(exe ${name}_fuzz)
    add_executable(${exe} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS})
    target_compile_options(${exe} PRIVATE ${TOLVANE_TEST_CXX_FLAGS})
    if(TOLVANE_FUZZ)
        target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
        set(options -runs=0)
    else()
        target_link_libraries(${exe} PRIVATE testsupport_fuzz_replay)
        set(options "")
    endif()
    add_test(NAME Fuzz.${name}.ReplaysSeedCorpus COMMAND ${exe} ${options} ${corpus})
    if(ARG_THREADS)
        set_tests_properties(Fuzz.${name}.ReplaysSeedCorpus PROPERTIES LABELS "fuzz;threads")
        set_property(GLOBAL APPEND PROPERTY TOLVANE_THREADS_TESTS ${exe})
    else()
        set_tests_properties(Fuzz.${name}.ReplaysSeedCorpus PROPERTIES LABELS fuzz)
    endif()
    set_property(GLOBAL APPEND PROPERTY TOLVANE_FUZZ_TARGETS ${exe})
    set_property(GLOBAL APPEND PROPERTY TOLVANE_FUZZ_CORPORA ${corpus})
    # scripts/fuzz finds the executable and its seeds here.
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${name}
         CONTENT "$<TARGET_FILE:${exe}>\n${corpus}\n")
endfunction()

# tolvane_fuzz_umbrella()
# Target fuzz_targets builds every fuzz target; the fuzz build preset names only this.
# Test Fuzz.EveryCorpusKeepsAnEmptyInput fails when a seed corpus has no empty file "empty".
function(tolvane_fuzz_umbrella)
    get_property(exes GLOBAL PROPERTY TOLVANE_FUZZ_TARGETS)
    add_custom_target(fuzz_targets)
    if(exes)
        add_dependencies(fuzz_targets ${exes})
    endif()
    get_property(corpora GLOBAL PROPERTY TOLVANE_FUZZ_CORPORA)
    if(corpora)
        string(JOIN "|" joined ${corpora})
        add_test(NAME Fuzz.EveryCorpusKeepsAnEmptyInput
                 COMMAND ${CMAKE_COMMAND} -DCORPORA=${joined}
                         -P ${PROJECT_SOURCE_DIR}/cmake/check-fuzz-corpora.cmake)
        set_tests_properties(Fuzz.EveryCorpusKeepsAnEmptyInput PROPERTIES LABELS fuzz)
    endif()
endfunction()

# tolvane_threads_umbrella()
# Target threads_tests builds every <name>_threads executable; the ThreadSanitizer build
# preset names only this target, so a folder's new *_threads_test.cpp joins it by itself.
function(tolvane_threads_umbrella)
    get_property(exes GLOBAL PROPERTY TOLVANE_THREADS_TESTS)
    add_custom_target(threads_tests)
    if(exes)
        add_dependencies(threads_tests ${exes})
    endif()
endfunction()

# tolvane_export_vsp_symbols(<target>)
# Makes program <target> export the vector-mathematics wrappers and tables that
# primitives/vmath/exports.list names, under their plain C names, and nothing else of the
# library. The list is the program's linker dynamic list; every name in it is also forced
# into the link, since the program itself need not call them. <target> links primitives.
function(tolvane_export_vsp_symbols target)
    set(list ${PROJECT_SOURCE_DIR}/primitives/vmath/exports.list)
    file(STRINGS ${list} lines REGEX "^[ \t]*[A-Za-z_][A-Za-z0-9_]*;")
    set(options "LINKER:--dynamic-list=${list}")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*([A-Za-z0-9_]+);.*$" "\\1" name "${line}")
        list(APPEND options "LINKER:--undefined=${name}")
    endforeach()
    target_link_options(${target} PRIVATE ${options})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
endfunction()
