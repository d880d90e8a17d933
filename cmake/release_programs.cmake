# The programs users get, setup.exe and Tarv-UnInstall.exe, built for release (small, stripped;
# see TARV_RELEASE_PROGRAMS) from this source tree in a build of their own below this one, with
# the MinGW toolchain of `arch` (i686 or x86_64). The Windows test builds pack their end-to-end
# products behind them; the release build puts the 32-bit ones into the author's kit.
#
# tarv_add_release_programs(arch) makes the target release_programs and sets, in the caller's
# scope, TARV_RELEASE_SETUP and TARV_RELEASE_UNINSTALLER to the programs' paths.
include(ExternalProject)

function(tarv_add_release_programs arch)
  set(dir ${CMAKE_BINARY_DIR}/release-programs)
  ExternalProject_Add(release_programs
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-${arch}.cmake
      -DTARV_MINGW_THREADS=win32
      -DTARV_RELEASE_PROGRAMS=ON
      -DCMAKE_BUILD_TYPE=MinSizeRel
    INSTALL_COMMAND ""
    # Its sources are this tree's: let its own build decide what is out of date.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${dir}/src/app/setup.exe ${dir}/src/app/Tarv-UnInstall.exe)
  set(TARV_RELEASE_SETUP ${dir}/src/app/setup.exe PARENT_SCOPE)
  set(TARV_RELEASE_UNINSTALLER ${dir}/src/app/Tarv-UnInstall.exe PARENT_SCOPE)
endfunction()
