# Compile options shared by every target, and the helper that registers a test executable.

add_library(tarv_options INTERFACE)
target_compile_options(tarv_options INTERFACE -Wall -Wextra)

# The version, in one place (the project's), for the code, the resources and the manifests.
set(TARV_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(TARV_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarv_version.h.in ${TARV_GENERATED_DIR}/tarv_version.h @ONLY)
foreach(manifest setup uninstall)
  configure_file(${PROJECT_SOURCE_DIR}/res/${manifest}.manifest.in ${TARV_GENERATED_DIR}/${manifest}.manifest @ONLY)
endforeach()
target_include_directories(tarv_options INTERFACE ${TARV_GENERATED_DIR})
if(WIN32)
  # The ANSI Win32 functions throughout; no min/max macros.
  target_compile_definitions(tarv_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
endif()

# The programs users get, built for size: unused functions and data dropped at the link, no
# symbols. The test builds keep their own settings.
if(TARV_RELEASE_PROGRAMS)
  # No exceptions and no unwind tables: nothing in the programs catches a library error usefully
  # (they end the program, src/program/runtime_trims.cpp), and the tables took a quarter of each.
  # -Oz: GCC's smallest code (2 KB less than -Os in setup.exe). Each object would otherwise keep
  # private copies of what the C++ library's headers define once for all (12 KB of setup.exe, 8 KB
  # of the uninstaller): -fno-declone-ctor-dtor keeps the constructors and destructors shared (at
  # -Os each object had its own local one of BoundString's or std::string's), -fno-ipa-sra keeps
  # the header functions shared instead of a local trimmed clone of each in every object (twenty
  # copies of std::string's allocation). Neither changes the hot loops of the files built with -O2.
  add_compile_options(-Oz -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -fno-unwind-tables
                      "$<$<COMPILE_LANGUAGE:CXX>:-fno-rtti;-fno-exceptions;-fno-declone-ctor-dtor;-fno-ipa-sra>"
                      "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/inline_strings.h>")
  add_link_options(-s -Wl,--gc-sections)
  # Linked by the toolchain's own default script less its unwind tables (.eh_frame): nothing in
  # the programs unwinds, yet the C runtime's and libgcc's objects bring their tables, which the
  # default script keeps and which kept alive at the garbage collection every library function
  # they describe (the C++ library's red-black tree's): 5 KB of each 32-bit program. The 64-bit
  # programs have no such tables (their .pdata and .xdata stay). A toolchain whose script does
  # not read as expected links with its default one, as before.
  execute_process(COMMAND ${CMAKE_LINKER} --verbose OUTPUT_VARIABLE _tarv_ld RESULT_VARIABLE _tarv_ld_status
                  ERROR_QUIET)
  string(REGEX MATCH "\n=+\n(.*)\n=+\n" _tarv_ld_match "${_tarv_ld}")
  set(_tarv_script "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\n  \\.eh_frame [^\n]*:\n  {\n[^}]*}\n" "\n" _tarv_trimmed "${_tarv_script}")
  string(REPLACE "\n  /DISCARD/ :\n  {\n" "\n  /DISCARD/ :\n  {\n    *(.eh_frame*)\n" _tarv_trimmed
                 "${_tarv_trimmed}")
  string(LENGTH "${_tarv_script}" _tarv_before)
  string(LENGTH "${_tarv_trimmed}" _tarv_after)
  if(_tarv_ld_status EQUAL 0 AND _tarv_after LESS _tarv_before AND _tarv_trimmed MATCHES "DISCARD/ :\n  {\n    \\*\\(\\.eh_frame")
    file(WRITE ${TARV_GENERATED_DIR}/release_programs.ld.new "${_tarv_trimmed}\n")
    configure_file(${TARV_GENERATED_DIR}/release_programs.ld.new ${TARV_GENERATED_DIR}/release_programs.ld COPYONLY)
    add_link_options(-Wl,-T,${TARV_GENERATED_DIR}/release_programs.ld)
  else()
    message(WARNING "${CMAKE_LINKER}'s default script is not as expected: the release programs keep their unwind tables")
  endif()
endif()

if(TARV_SANITIZE AND NOT WIN32)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

if(TARV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Windows test executables run through Wine, each in a throw-away prefix (scripts/wine-run).
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(TARV_WINE_ARCH 64)
  else()
    set(TARV_WINE_ARCH 32)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run --arch ${TARV_WINE_ARCH})
endif()

# tarv_add_test(NAME SOURCES... LIBS ...): one GoogleTest executable, one ctest entry.
function(tarv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main tarv_options)
  target_compile_definitions(${name} PRIVATE
    TARV_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# tarv_add_display_test(NAME TARGET [ENVIRONMENT VAR=value...]): a ctest entry that runs TARGET's
# test program under Wine on an X server of its own (xvfb-run), for tests that show windows.
function(tarv_add_display_test name target)
  cmake_parse_arguments(T "" "" "ENVIRONMENT" ${ARGN})
  add_test(NAME ${name}
    COMMAND xvfb-run -a ${PROJECT_SOURCE_DIR}/scripts/wine-run --arch ${TARV_WINE_ARCH}
            $<TARGET_FILE:${target}> --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "${T_ENVIRONMENT}")
endfunction()
