#include "payload/zstd_encoder.h"

#include <zstd.h>
#include <zstd_errors.h>

namespace tarv {

int ZstdWindowLogFor(std::size_t frameBytes) {
    int log = 10;  // zstd's smallest window, 1 KiB (its stable interface does not export ZSTD_WINDOWLOG_MIN)
    while (log < kZstdMaxWindowLog && (std::size_t{1} << log) < frameBytes) ++log;
    return log;
}

ZstdFrameEncoder::~ZstdFrameEncoder() { ZSTD_freeCCtx(context_); }

bool ZstdFrameEncoder::Check(std::size_t result, const char* what) {
    if (!ZSTD_isError(result)) return true;
    // The Windows builds' zstd has no error texts (the setup program's decoder leaves them out).
    error_ = std::string("zstd: ") + what + ": " +
             (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation
                  ? "not enough memory (pack on fewer threads with -j, or at a lower --level)"
                  : "error " + std::to_string(static_cast<int>(ZSTD_getErrorCode(result))));
    return false;
}

bool ZstdFrameEncoder::Encode(const uint8_t* data, std::size_t size, const ZstdPackSettings& settings,
                              std::vector<uint8_t>& frame) {
    if (settings.windowLog < 10 || settings.windowLog > kZstdMaxWindowLog) {
        error_ = "zstd: the window is out of range";
        return false;
    }
    if (context_ == nullptr) context_ = ZSTD_createCCtx();
    if (context_ == nullptr) {
        error_ = "zstd: no memory for a context";
        return false;
    }
    if (!Check(ZSTD_CCtx_reset(context_, ZSTD_reset_session_and_parameters), "reset") ||
        !Check(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, settings.level), "level") ||
        !Check(ZSTD_CCtx_setParameter(context_, ZSTD_c_windowLog, settings.windowLog), "window") ||
        !Check(ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 1), "checksum") ||
        !Check(ZSTD_CCtx_setParameter(context_, ZSTD_c_contentSizeFlag, 1), "content size"))
        return false;
    frame.resize(ZSTD_compressBound(size));
    const std::size_t written = ZSTD_compress2(context_, frame.data(), frame.size(), data, size);
    if (!Check(written, "compress")) return false;
    frame.resize(written);
    return true;
}

}  // namespace tarv
