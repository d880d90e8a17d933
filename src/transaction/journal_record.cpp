#include "transaction/journal_record.h"

#include "payload/crc32c.h"

namespace tarv {
namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& line, const std::string& field) {
    for (char c : field) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '%') {
            line += '%';
            line += kHex[u >> 4];
            line += kHex[u & 15];
        } else {
            line += c;
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        *out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string Hex32(uint32_t value) {
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kHex[value & 15];
    return text;
}

bool IsKnownKind(char c) {
    switch (static_cast<RecordKind>(c)) {
    case RecordKind::kHeader:
    case RecordKind::kInstallFolder:
    case RecordKind::kEarlier:
    case RecordKind::kEarlierComponent:
    case RecordKind::kFolder:
    case RecordKind::kNewFile:
    case RecordKind::kReplacedFile:
    case RecordKind::kDeletedFile:
    case RecordKind::kPendingFile:
    case RecordKind::kKey:
    case RecordKind::kValue:
    case RecordKind::kKeyExisted:
    case RecordKind::kFont:
    case RecordKind::kComponent:
    case RecordKind::kProgram:
    case RecordKind::kCommitted:
        return true;
    }
    return false;
}

// One line without its CR LF: the record, or false.
bool DecodeLine(const std::string& line, JournalRecord* record) {
    const std::size_t last = line.rfind('\t');
    if (line.size() < 2 || last == std::string::npos || line.size() - last - 1 != 8) return false;
    const std::string body = line.substr(0, last);
    if (Hex32(Crc32c(0, body.data(), body.size())) != line.substr(last + 1)) return false;
    if (!IsKnownKind(body[0]) || (body.size() > 1 && body[1] != '\t')) return false;
    record->kind = static_cast<RecordKind>(body[0]);
    record->fields.clear();
    if (body.size() == 1) return true;
    std::size_t at = 2;
    std::string field;
    for (;;) {
        const std::size_t tab = body.find('\t', at);
        const std::size_t end = tab == std::string::npos ? body.size() : tab;
        if (!Unescape(body.substr(at, end - at), &field)) return false;
        record->fields.emplace_back(field);
        if (tab == std::string::npos) return true;
        at = tab + 1;
    }
}

}  // namespace

std::string EncodeJournalRecord(const JournalRecord& record) {
    std::string line(1, static_cast<char>(record.kind));
    for (const BoundString& field : record.fields) {
        line += '\t';
        AppendEscaped(line, field.Bytes());
    }
    const uint32_t crc = Crc32c(0, line.data(), line.size());
    line += '\t';
    line += Hex32(crc);
    line += "\r\n";
    return line;
}

std::vector<JournalRecord> DecodeJournal(const std::string& bytes, bool* whole) {
    std::vector<JournalRecord> records;
    std::size_t at = 0;
    bool complete = true;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        JournalRecord record;
        if (end == std::string::npos || !DecodeLine(bytes.substr(at, end - at), &record)) {
            complete = false;
            break;
        }
        records.push_back(std::move(record));
        at = end + 2;
    }
    if (whole != nullptr) *whole = complete;
    return records;
}

std::string EncodeValueState(bool present, uint32_t type, const std::string& data) {
    if (!present) return "-";
    std::string text;
    for (uint32_t t = type;; t /= 10) {
        text.insert(text.begin(), static_cast<char>('0' + t % 10));
        if (t < 10) break;
    }
    text += ':';
    for (char c : data) {
        const unsigned char u = static_cast<unsigned char>(c);
        text += kHex[u >> 4];
        text += kHex[u & 15];
    }
    return text;
}

bool DecodeValueState(const BoundString& text, bool* present, uint32_t* type, std::string* data) {
    const std::string& s = text.Bytes();
    if (s == "-") {
        *present = false;
        *type = 0;
        data->clear();
        return true;
    }
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 10 || (s.size() - colon - 1) % 2 != 0) return false;
    uint64_t value = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    if (value > 0xFFFFFFFFu) return false;
    std::string bytes;
    for (std::size_t i = colon + 1; i + 1 < s.size(); i += 2) {
        const int high = HexDigit(s[i]);
        const int low = HexDigit(s[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    *present = true;
    *type = static_cast<uint32_t>(value);
    *data = std::move(bytes);
    return true;
}

}  // namespace tarv
