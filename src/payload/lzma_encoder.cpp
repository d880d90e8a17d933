#include "payload/lzma_encoder.h"

#include <algorithm>

#include "payload/crc32c.h"
#include "payload/lzma_sdk.h"

extern "C" {
#include <Lzma2Enc.h>
}

namespace tarv {
namespace {

using lzma_sdk::kAlloc;

// The SDK's streams over ours. `vt` first: the SDK passes a pointer to it.
struct InStream {
    ISeqInStream vt;
    ChainInput* input;
    uint64_t left;
    bool failed;
};
SRes ReadIn(ISeqInStreamPtr p, void* buffer, size_t* size) {
    auto* in = reinterpret_cast<InStream*>(const_cast<ISeqInStream*>(p));
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(*size, in->left));
    if (n > 0 && !in->input->Read(static_cast<uint8_t*>(buffer), n)) {
        in->failed = true;
        *size = 0;
        return SZ_ERROR_READ;
    }
    in->left -= n;
    *size = n;
    return SZ_OK;
}

struct OutStream {
    ISeqOutStream vt;
    std::vector<uint8_t>* bytes;
};
size_t WriteOut(ISeqOutStreamPtr p, const void* data, size_t size) {
    auto* out = reinterpret_cast<OutStream*>(const_cast<ISeqOutStream*>(p));
    const auto* b = static_cast<const uint8_t*>(data);
    out->bytes->insert(out->bytes->end(), b, b + size);
    return size;
}

// One chunk of an LZMA2 stream at `at`: its length and what it unpacks to. False for the end mark
// or anything that is not a whole chunk.
bool NextChunk(const std::vector<uint8_t>& s, std::size_t at, std::size_t* length, std::size_t* unpacked) {
    if (at >= s.size()) return false;
    const uint8_t control = s[at];
    if (control == 1 || control == 2) {
        if (at + 3 > s.size()) return false;
        *unpacked = (std::size_t{s[at + 1]} << 8 | s[at + 2]) + 1;
        *length = 3 + *unpacked;
    } else if (control >= 0x80) {
        if (at + 5 > s.size()) return false;
        *unpacked = (std::size_t{control & 0x1Fu} << 16 | std::size_t{s[at + 1]} << 8 | s[at + 2]) + 1;
        const std::size_t packed = (std::size_t{s[at + 3]} << 8 | s[at + 4]) + 1;
        *length = (control >= 0xC0 ? 6 : 5) + packed;
    } else {
        return false;
    }
    return at + *length <= s.size();
}

}  // namespace

bool EncodeLzmaChain(ChainInput& input, uint64_t size, const LzmaPackSettings& settings,
                     std::vector<LzmaFrame>& frames, std::string& error) {
    frames.clear();
    error.clear();
    CLzma2EncHandle encoder = Lzma2Enc_Create(&kAlloc, &kAlloc);
    if (encoder == nullptr) {
        error = "there is not enough memory for the LZMA2 encoder";
        return false;
    }
    CLzma2EncProps props;
    Lzma2EncProps_Init(&props);
    props.lzmaProps.level = settings.level;
    props.lzmaProps.dictSize = std::min(settings.dictionary, kLzmaMaxDictionary);
    props.lzmaProps.numThreads = settings.matchFinderThreads;
    // No position bits: a setup's files are x86 code and text, neither aligned to 4 bytes. On 60 of
    // Wine's DLLs (196 MB) 0.25% smaller than LZMA's default of 2.
    props.lzmaProps.pb = 0;
    props.lzmaProps.reduceSize = size;
    // One block: the whole chain shares one dictionary (blocks of their own would each start empty).
    props.blockSize = LZMA2_ENC_PROPS_BLOCK_SIZE_SOLID;
    props.numBlockThreads_Reduced = 1;
    props.numBlockThreads_Max = 1;
    props.numTotalThreads = settings.matchFinderThreads;
    std::vector<uint8_t> stream;
    uint8_t property = 0;
    SRes result = Lzma2Enc_SetProps(encoder, &props);
    InStream in{{ReadIn}, &input, size, false};
    OutStream out{{WriteOut}, &stream};
    if (result == SZ_OK) {
        Lzma2Enc_SetDataSize(encoder, size);
        property = Lzma2Enc_WriteProperties(encoder);
        result = Lzma2Enc_Encode2(encoder, &out.vt, nullptr, nullptr, &in.vt, nullptr, 0, nullptr);
    }
    Lzma2Enc_Destroy(encoder);
    if (in.failed) return false;
    if (result != SZ_OK || in.left != 0 || property > kLzmaMaxDictionaryProperty) {
        error = result == SZ_ERROR_MEM ? "there is not enough memory for the LZMA2 encoder"
                                       : "the LZMA2 encoder failed (" + std::to_string(result) + ")";
        return false;
    }
    // The chunks, grouped into frames.
    std::size_t at = 0;
    uint64_t total = 0;
    while (true) {
        std::size_t length = 0, unpacked = 0;
        if (!NextChunk(stream, at, &length, &unpacked)) break;
        if (frames.empty() || frames.back().unpacked + unpacked > settings.frameBytes) {
            frames.emplace_back();
            frames.back().bytes.push_back(property);
        }
        LzmaFrame& frame = frames.back();
        frame.bytes.insert(frame.bytes.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                           stream.begin() + static_cast<std::ptrdiff_t>(at + length));
        frame.unpacked += unpacked;
        total += unpacked;
        at += length;
    }
    if (at + 1 != stream.size() || stream[at] != 0 || total != size) {
        error = "the LZMA2 encoder wrote a stream that does not hold the input";
        return false;
    }
    // Each frame's end mark and the CRC of its bytes, read once more.
    if (!input.Rewind()) return false;
    std::vector<uint8_t> block(std::size_t{1} << 20);
    for (LzmaFrame& frame : frames) {
        uint32_t crc = 0;
        for (std::size_t left = frame.unpacked; left > 0;) {
            const std::size_t n = std::min(left, block.size());
            if (!input.Read(block.data(), n)) return false;
            crc = Crc32c(crc, block.data(), n);
            left -= n;
        }
        frame.bytes.push_back(0);
        for (int i = 0; i < 4; ++i) frame.bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    }
    return true;
}

}  // namespace tarv
