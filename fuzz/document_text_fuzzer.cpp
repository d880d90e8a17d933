// Fuzz target for the document text converter: any bytes, as a document, as HTML and as MHTML,
// under a single-byte and a double-byte code page. The text must be fit for a multi-line edit
// control: no NUL bytes, every line end CR LF, and no more than twice the input's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/code_page.h"
#include "text/document_text.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckEditText(const std::string& text, std::size_t inputSize) {
    Check(text.size() <= 2 * inputSize);
    for (std::size_t i = 0; i < text.size(); ++i) {
        Check(text[i] != '\0');
        if (text[i] == '\r') Check(i + 1 < text.size() && text[i + 1] == '\n');
        if (text[i] == '\n') Check(i > 0 && text[i - 1] == '\r');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (unsigned codePage : {1252u, 936u}) {
        tarv::CodePageScope scope(codePage);
        CheckEditText(tarv::DocumentText(input), size);
        CheckEditText(tarv::HtmlToText(input), size);
        const std::string part = tarv::MhtHtmlPart(input);
        Check(part.size() <= input.size() + input.size() / 2 + 2);
        CheckEditText(tarv::HtmlToText(part), part.size());
    }
    return 0;
}
