# Shared build settings and the helpers every folder uses.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Linker: the test programs link big static libraries with line tables, and the system's
# default linker spends several times the CPU of lld on that (a build links about 170 programs).
# lld (scripts/setup installs it), else the default. Not mold: Debian's 1.10 now and then starts
# a program's read-only-after-relocation range inside the unmapped page before its segment, and
# that program cannot start ("cannot apply additional memory protection after relocation").
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" NETPHONE_LINKER_lld)
if(NETPHONE_LINKER_lld)
  add_link_options(-fuse-ld=lld)
endif()

# Unity builds: a target's sources compile in batches of eight, one compiler run a batch. Most of
# a source's compile time goes into the headers it includes (Qt, GoogleTest, the standard
# library), which a batch reads once; on a two-core machine this halves the build. Eight keeps
# the rebuild after touching one source short (its batch only). Names local to a source file
# therefore stay unique within its folder. A library's own precompiled header would gain nothing
# over the batches (a target compiles its few batches in about the time its header takes to
# precompile); the test programs, most of them one batch each, share precompiled headers
# instead (tests/support/headers).
option(NETPHONE_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
if(NETPHONE_UNITY_BUILD)
  set(NETPHONE_UNITY_BATCH_SIZE 8 CACHE STRING "Sources a unity batch holds at most (0: a target's all)")
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${NETPHONE_UNITY_BATCH_SIZE})
endif()

# Debug information: "full" for debugging, "lines" (line tables only: stack traces and sanitizer
# reports keep their file and line) for builds nobody steps through, which compile much faster.
set(NETPHONE_DEBUG_INFO "full" CACHE STRING "Debug information in builds that carry it: full or lines")
if(NETPHONE_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endif()
# DWARF 4, not clang's default 5: Debian's valgrind (3.19) gives up on a program that holds
# clang's DWARF 5, and the benchmarks' instruction counts are taken under callgrind. (GCC's
# DWARF 5 it reads.) The version alone: -gdwarf-4 would also raise "lines" to full information.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-fdebug-default-version=4>)
endif()

if(NETPHONE_SANITIZE)
  string(REPLACE ";" "," _san "${NETPHONE_SANITIZE}")
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${_san})
  # Instrumented code at -O0 runs the suite several times slower; -O1 is the level the
  # sanitizers are made for and keeps their reports exact.
  add_compile_options($<$<CONFIG:Debug>:-O1>)
endif()
# Qt is not instrumented: ThreadSanitizer reads the memory its threads share under its own
# locks as racing. Programs the build runs and the test runs (scripts/test) take this list.
set(NETPHONE_TSAN_SUPPRESSIONS "${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan.supp" CACHE INTERNAL "")

# The bundle (resources/) and the source root, for programs and tests run from the build tree.
set(NETPHONE_BUNDLE_DIR "${PROJECT_SOURCE_DIR}/resources" CACHE PATH "Application bundle folder")
set(NETPHONE_GENERATED_BUNDLE_DIR "${PROJECT_BINARY_DIR}/bundle" CACHE PATH "Generated bundle files")

# netphone_library(NAME SOURCES ... [LIBS ...])
# One library target for one folder; includes are written from the source root
# ("platform/foundation/Value.h").
function(netphone_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} Threads::Threads)
endfunction()

# Fuzzing builds instrument every library for coverage; the fuzz targets add the driver.
# Undefined behaviour stops a run at once, as in the sanitizer build, so the fuzzer keeps it.
if(NETPHONE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
