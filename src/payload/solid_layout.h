// The two tables of a solid setup (docs/codecs.md): the streams of the payload that hold the
// unpacked space (the setup's files one after the other), and the files' places in that space.
// The rules here are what the setup program, and tarvpack's verify, hold a solid setup to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/bound_string.h"
#include "text/bound_string_list.h"

namespace tarv {

// The largest unpacked length of one zstd stream, and of the window its frame may ask for: the
// setup program holds a few whole frames in memory to decode them side by side.
inline constexpr int64_t kMaxFrameBytes = int64_t{16} << 20;

enum class StreamCodec {
    kZstd,    // one zstd frame with its content size and checksum
    kStored,  // the unpacked bytes as they are
    // LZMA2 frames (lzma_chain.h): the first of a chain, which starts with an empty dictionary,
    // and the frames after it, which go on with the dictionary of the frames before them.
    kLzma2,
    kLzma2More,
};

inline bool IsLzma2(StreamCodec codec) { return codec == StreamCodec::kLzma2 || codec == StreamCodec::kLzma2More; }

// One stream of a solid setup: `length` bytes at payload `offset` (mapped to volumes as file-list
// offsets are), holding the bytes [unpackedStart, unpackedStart + unpackedLength) of the unpacked
// space.
struct SolidStream {
    StreamCodec codec = StreamCodec::kZstd;
    int32_t offset = 0;
    int32_t length = 0;
    int64_t unpackedStart = 0;
    int64_t unpackedLength = 0;
};

// "zstd", "stored", "lzma2" or "lzma2+".
const char* StreamCodecName(StreamCodec codec);

// A Stream value of the stream table: "codec,offset,length,start,unpacked", e.g.
// "zstd,205312,1795162,0,8388608".
std::string StreamLine(const SolidStream& stream);
// Reads a Stream value: a codec name and four plain decimal numbers (offset and length at most
// 2147483647). False for anything else; `stream` is then unchanged.
bool ParseStreamLine(const BoundString& line, SolidStream* stream);

// The streams' rules: at least one; each directly behind the one before in the payload (no gap,
// no overlap), none empty, none reaching past offset 2147483647; their unpacked ranges one after
// the other from 0; a zstd or LZMA2 stream at most kMaxFrameBytes unpacked; a stored stream as long
// as it holds; an "lzma2+" stream right behind an LZMA2 stream; zstd and LZMA2 streams never in
// one table. An empty text when they keep them, otherwise what is wrong (English, for logs).
std::string CheckSolidStreams(const std::vector<SolidStream>& streams);

// Reads the place of a solid file-list line "destination,position,size,kind,time": position and
// size plain decimal numbers, the size at most 2147483647. False for anything else.
bool ReadSolidPlace(const BoundString& line, int64_t* position, int64_t* size);

// Checks a solid file list against the streams' unpacked length: its lines' places, in order, lie
// one after the other from 0 and end exactly at `unpackedLength`. Empty, or what is wrong.
std::string CheckSolidFiles(const BoundStringList& lines, int64_t unpackedLength);

// A solid setup's tables as the setup and the packer read them: the stream table's lines parsed in
// order, then both tables checked by the rules above.
struct SolidTables {
    std::vector<SolidStream> streams;  // the lines that read, up to the first that does not
    int unreadLine = 0;                // that first line (from 1); 0 when every line reads
    std::string problem;               // with every line read: what CheckSolidStreams or CheckSolidFiles says
};
SolidTables ReadSolidTables(const BoundStringList& streamLines, const BoundStringList& files);

}  // namespace tarv
