#include "payload/solid_layout.h"

#include <limits>

#include "text/decimal.h"

namespace tarv {
namespace {

constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();

// The text before the next comma, taken out of `rest`; false when there is none.
bool CutField(BoundString& rest, BoundString* field) {
    const int at = rest.Find(",");
    if (at == 0) return false;
    *field = rest.Left(at - 1);
    rest = rest.Mid(at + 1);
    return true;
}

std::string Number(int64_t value) { return std::to_string(value); }

}  // namespace

const char* StreamCodecName(StreamCodec codec) {
    switch (codec) {
        case StreamCodec::kStored: return "stored";
        case StreamCodec::kLzma2: return "lzma2";
        case StreamCodec::kLzma2More: return "lzma2+";
        case StreamCodec::kZstd: break;
    }
    return "zstd";
}

std::string StreamLine(const SolidStream& stream) {
    return std::string(StreamCodecName(stream.codec)) + "," + Number(stream.offset) + "," +
           Number(stream.length) + "," + Number(stream.unpackedStart) + "," + Number(stream.unpackedLength);
}

bool ParseStreamLine(const BoundString& line, SolidStream* stream) {
    BoundString rest = line;
    BoundString codec, offset, length, start;
    if (!CutField(rest, &codec) || !CutField(rest, &offset) || !CutField(rest, &length) ||
        !CutField(rest, &start))
        return false;
    SolidStream s;
    bool known = false;
    for (StreamCodec c : {StreamCodec::kZstd, StreamCodec::kStored, StreamCodec::kLzma2, StreamCodec::kLzma2More}) {
        if (codec == BoundString(StreamCodecName(c))) {
            s.codec = c;
            known = true;
        }
    }
    if (!known) return false;
    int64_t o = 0, l = 0;
    if (!ReadPlainDecimal(offset, &o) || !ReadPlainDecimal(length, &l) || o > kMaxOffset || l > kMaxOffset ||
        !ReadPlainDecimal(start, &s.unpackedStart) || !ReadPlainDecimal(rest, &s.unpackedLength))
        return false;
    s.offset = static_cast<int32_t>(o);
    s.length = static_cast<int32_t>(l);
    *stream = s;
    return true;
}

std::string CheckSolidStreams(const std::vector<SolidStream>& streams) {
    if (streams.empty()) return "it has no streams";
    int64_t unpacked = 0;
    bool zstd = false, lzma2 = false;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const SolidStream& s = streams[i];
        const std::string which = "stream " + Number(static_cast<int64_t>(i) + 1) + " ";
        if (s.length <= 0 || s.unpackedLength <= 0) return which + "is empty";
        if (int64_t{s.offset} + s.length > kMaxOffset) return which + "reaches past offset 2147483647";
        if (i > 0 && s.offset != int64_t{streams[i - 1].offset} + streams[i - 1].length)
            return which + "does not follow the stream before it";
        if (s.unpackedStart != unpacked) return which + "does not hold the bytes after the stream before it";
        if (s.codec != StreamCodec::kStored && s.unpackedLength > kMaxFrameBytes)
            return which + "unpacks to more than 16 MiB";
        if (s.codec == StreamCodec::kLzma2More && (i == 0 || !IsLzma2(streams[i - 1].codec)))
            return which + "goes on with an LZMA2 chain, but follows none";
        zstd = zstd || s.codec == StreamCodec::kZstd;
        lzma2 = lzma2 || IsLzma2(s.codec);
        if (zstd && lzma2) return which + "mixes zstd and LZMA2 streams";
        if (s.codec == StreamCodec::kStored && s.unpackedLength != s.length)
            return which + "is stored, but not as long as it holds";
        if (s.unpackedLength > std::numeric_limits<int64_t>::max() / 2 - unpacked)
            return which + "is too long";
        unpacked += s.unpackedLength;
    }
    return std::string();
}

bool ReadSolidPlace(const BoundString& line, int64_t* position, int64_t* size) {
    BoundString rest = line;
    BoundString destination, first, second;
    int64_t p = 0, s = 0;
    if (!CutField(rest, &destination) || !CutField(rest, &first) || !CutField(rest, &second) ||
        !ReadPlainDecimal(first, &p) || !ReadPlainDecimal(second, &s) || s > kMaxOffset)
        return false;
    *position = p;
    *size = s;
    return true;
}

SolidTables ReadSolidTables(const BoundStringList& streamLines, const BoundStringList& files) {
    SolidTables tables;
    for (int i = 0; i < streamLines.Count(); ++i) {
        SolidStream stream;
        if (!ParseStreamLine(streamLines.At(i), &stream)) {
            tables.unreadLine = i + 1;
            return tables;
        }
        tables.streams.push_back(stream);
    }
    tables.problem = CheckSolidStreams(tables.streams);
    if (tables.problem.empty()) {
        const SolidStream& last = tables.streams.back();
        tables.problem = CheckSolidFiles(files, last.unpackedStart + last.unpackedLength);
    }
    return tables;
}

std::string CheckSolidFiles(const BoundStringList& lines, int64_t unpackedLength) {
    int64_t next = 0;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string which = "file-list line " + Number(i + 1) + " ";
        int64_t position = 0, size = 0;
        if (!ReadSolidPlace(lines.At(i), &position, &size)) return which + "does not name a place and a size";
        if (position != next) return which + "does not follow the line before it";
        if (size > unpackedLength - next) return which + "reaches past the streams' end";
        next += size;
    }
    if (next != unpackedLength) return "the files do not fill the streams";
    return std::string();
}

}  // namespace tarv
