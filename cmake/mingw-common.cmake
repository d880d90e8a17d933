# The MinGW-w64 compilers of one thread model: "posix" (std::thread and std::mutex, which
# GoogleTest and the packer use) unless TARV_MINGW_THREADS says "win32" (the programs we ship use
# the system's threads, and that model's runtime brings no thread library along).
if(NOT DEFINED TARV_MINGW_THREADS)
  set(TARV_MINGW_THREADS posix)
endif()
set(CMAKE_C_COMPILER ${TARV_MINGW_PREFIX}-gcc-${TARV_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${TARV_MINGW_PREFIX}-g++-${TARV_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${TARV_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TARV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Static runtime: the programs import only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
