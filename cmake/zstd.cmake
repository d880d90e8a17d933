# zstd, compiled from Debian's source package (scripts/bootstrap fetches and unpacks it outside the
# tree): Debian ships no MinGW build of zstd.
#
# tarv_zstd_decoder: the decoding half, what the setup program carries; without the legacy
# formats, the dictionary builder, tracing or assembly, always optimised for speed: installing a
# large product waits for it. Only the single-symbol Huffman decoder: under Wine it decoded as
# fast as both (523 against 550 MB/s) in 10 KB less of setup.exe (81 against 91 KB); zstd's
# short-sequences-only decoder would save 36 KB more but halves the speed.
#
# tarv_zstd_encoder: the compressing half on top of it, for the packer in the Windows builds
# (tarvpack.exe, and the Windows tests and benchmarks that pack setups); without zstd's own
# threads (ZSTD_MULTITHREAD stays undefined: any value turns them on), since the packer packs
# frames side by side itself.
set(TARV_ZSTD_SOURCE_DIR /var/cache/tarvinstall/zstd/src
  CACHE PATH "zstd's unpacked Debian source (scripts/bootstrap puts it there)")

set(_tarv_zstd_definitions ZSTD_LEGACY_SUPPORT=0 ZSTD_NO_TRACE ZSTD_DISABLE_ASM ZSTD_STRIP_ERROR_STRINGS
  XXH_NAMESPACE=ZSTD_)

# A static library of zstd's sources (the arguments after the name, below lib/), built as its own
# code is meant to be.
function(_tarv_zstd_library name)
  set(lib ${TARV_ZSTD_SOURCE_DIR}/lib)
  list(TRANSFORM ARGN PREPEND ${lib}/)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} SYSTEM PUBLIC ${lib})
  target_compile_definitions(${name} PRIVATE ${_tarv_zstd_definitions})
  # Not our code: its warnings are not ours to keep at zero.
  target_compile_options(${name} PRIVATE -O2 -w)
  set_target_properties(${name} PROPERTIES C_VISIBILITY_PRESET hidden)
endfunction()

function(tarv_add_zstd_decoder)
  if(NOT EXISTS ${TARV_ZSTD_SOURCE_DIR}/lib/decompress/zstd_decompress.c)
    message(FATAL_ERROR "zstd's source is not in ${TARV_ZSTD_SOURCE_DIR}: run scripts/bootstrap as root")
  endif()
  _tarv_zstd_library(tarv_zstd_decoder
    common/entropy_common.c common/error_private.c common/fse_decompress.c common/xxhash.c
    common/zstd_common.c decompress/huf_decompress.c decompress/zstd_ddict.c decompress/zstd_decompress.c
    decompress/zstd_decompress_block.c)
  target_compile_definitions(tarv_zstd_decoder PRIVATE HUF_FORCE_DECOMPRESS_X1)
endfunction()

function(tarv_add_zstd_encoder)
  _tarv_zstd_library(tarv_zstd_encoder
    common/pool.c compress/fse_compress.c compress/hist.c compress/huf_compress.c compress/zstd_compress.c
    compress/zstd_compress_literals.c compress/zstd_compress_sequences.c compress/zstd_compress_superblock.c
    compress/zstd_double_fast.c compress/zstd_fast.c compress/zstd_lazy.c compress/zstd_ldm.c compress/zstd_opt.c)
  target_link_libraries(tarv_zstd_encoder PUBLIC tarv_zstd_decoder)
endfunction()
