# LZMA2, compiled from the LZMA SDK in Debian's 7zip source package (scripts/bootstrap fetches and
# unpacks it outside the tree): Debian ships no MinGW build of it, and the native tools use the
# same sources, so that the packer writes the same bytes on every platform.
#
# tarv_lzma_decoder: the decoding half (LzmaDec, Lzma2Dec: about 8 KB), what the setup program
# carries; always optimised for speed, since installing a product waits for it.
#
# tarv_lzma_encoder: the compressing half, for the packer (tarvpack and the tests and benchmarks
# that pack setups), with the SDK's second thread for the match finder.
set(TARV_LZMA_SOURCE_DIR /var/cache/tarvinstall/7zip/src
  CACHE PATH "7zip's unpacked Debian source (scripts/bootstrap puts it there)")

function(_tarv_lzma_library name)
  set(c ${TARV_LZMA_SOURCE_DIR}/C)
  list(TRANSFORM ARGN PREPEND ${c}/)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} SYSTEM PUBLIC ${c})
  # Not our code: its warnings are not ours to keep at zero. It reads and writes unaligned words
  # on purpose where the processor allows it, which the sanitizers of the native test build report.
  target_compile_options(${name} PRIVATE -O2 -w $<$<BOOL:${TARV_SANITIZE}>:-fno-sanitize=all>)
  set_target_properties(${name} PROPERTIES C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)
endfunction()

function(tarv_add_lzma_decoder)
  if(NOT EXISTS ${TARV_LZMA_SOURCE_DIR}/C/Lzma2Dec.c)
    message(FATAL_ERROR "7zip's source is not in ${TARV_LZMA_SOURCE_DIR}: run scripts/bootstrap as root")
  endif()
  _tarv_lzma_library(tarv_lzma_decoder LzmaDec.c Lzma2Dec.c)
endfunction()

function(tarv_add_lzma_encoder)
  _tarv_lzma_library(tarv_lzma_encoder
    LzmaEnc.c Lzma2Enc.c LzFind.c LzFindOpt.c LzFindMt.c MtCoder.c MtDec.c 7zStream.c Threads.c CpuArch.c Alloc.c)
  if(NOT WIN32)
    find_package(Threads REQUIRED)
    target_link_libraries(tarv_lzma_encoder PUBLIC Threads::Threads)
  endif()
endfunction()
