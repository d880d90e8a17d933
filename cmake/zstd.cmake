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

function(tarv_add_zstd_decoder)
  set(lib ${TARV_ZSTD_SOURCE_DIR}/lib)
  if(NOT EXISTS ${lib}/decompress/zstd_decompress.c)
    message(FATAL_ERROR "zstd's source is not in ${TARV_ZSTD_SOURCE_DIR}: run scripts/bootstrap as root")
  endif()
  add_library(tarv_zstd_decoder STATIC
    ${lib}/common/entropy_common.c
    ${lib}/common/error_private.c
    ${lib}/common/fse_decompress.c
    ${lib}/common/xxhash.c
    ${lib}/common/zstd_common.c
    ${lib}/decompress/huf_decompress.c
    ${lib}/decompress/zstd_ddict.c
    ${lib}/decompress/zstd_decompress.c
    ${lib}/decompress/zstd_decompress_block.c)
  target_include_directories(tarv_zstd_decoder SYSTEM PUBLIC ${lib})
  target_compile_definitions(tarv_zstd_decoder PRIVATE ${_tarv_zstd_definitions} HUF_FORCE_DECOMPRESS_X1)
  # Not our code: its warnings are not ours to keep at zero.
  target_compile_options(tarv_zstd_decoder PRIVATE -O2 -w)
  set_target_properties(tarv_zstd_decoder PROPERTIES C_VISIBILITY_PRESET hidden)
endfunction()

function(tarv_add_zstd_encoder)
  set(lib ${TARV_ZSTD_SOURCE_DIR}/lib)
  add_library(tarv_zstd_encoder STATIC
    ${lib}/common/pool.c
    ${lib}/compress/fse_compress.c
    ${lib}/compress/hist.c
    ${lib}/compress/huf_compress.c
    ${lib}/compress/zstd_compress.c
    ${lib}/compress/zstd_compress_literals.c
    ${lib}/compress/zstd_compress_sequences.c
    ${lib}/compress/zstd_compress_superblock.c
    ${lib}/compress/zstd_double_fast.c
    ${lib}/compress/zstd_fast.c
    ${lib}/compress/zstd_lazy.c
    ${lib}/compress/zstd_ldm.c
    ${lib}/compress/zstd_opt.c)
  target_include_directories(tarv_zstd_encoder SYSTEM PUBLIC ${lib})
  target_compile_definitions(tarv_zstd_encoder PRIVATE ${_tarv_zstd_definitions})
  target_compile_options(tarv_zstd_encoder PRIVATE -O2 -w)
  set_target_properties(tarv_zstd_encoder PROPERTIES C_VISIBILITY_PRESET hidden)
  target_link_libraries(tarv_zstd_encoder PUBLIC tarv_zstd_decoder)
endfunction()
