# Cross toolchain: 64-bit Windows with MinGW-w64. Used to run the Windows tests under a 64-bit
# Wine where the host kernel cannot execute 32-bit Linux binaries (and so no 32-bit Wine runs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARV_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
