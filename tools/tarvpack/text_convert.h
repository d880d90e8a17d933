// Conversions between the description's UTF-8 and the project's GB2312 bytes. Natively they use
// iconv; the Windows build uses the system's code page 936 and keeps to the GB2312 range.
#pragma once

#include <string>

namespace tarvpack {

// False when `utf8` is not valid UTF-8 or holds a character that GB2312 does not have.
bool Utf8ToGb2312(const std::string& utf8, std::string& gb2312);
// False when `gb2312` is not a valid GB2312 byte text.
bool Gb2312ToUtf8(const std::string& gb2312, std::string& utf8);
// For messages and listings: the UTF-8 form of a GB2312 text, with \xNN for bytes that do not
// convert.
std::string DisplayGb2312(const std::string& gb2312);

}  // namespace tarvpack
