// Document text: the readable text of a licence or readme document (HTML, MHTML or plain text),
// for showing it in a plain edit control where no HTML engine is available.
#pragma once

#include <string>

namespace tarv {

// HTML to text the way a browser would show it: tags removed, block ends (<br>, </p>, </div>, <li>,
// headings, </tr>, ...) give line breaks, <script>, <style> and <head> content is dropped, white
// space collapses, entities are decoded. Bytes of the active code page are kept as they are;
// a character reference the code page cannot hold becomes '?'. Lines end in CR LF.
std::string HtmlToText(const std::string& html);

// The text/html part of a MIME multipart (MHTML) document with its transfer encoding
// (quoted-printable or base64) undone; empty when there is none.
std::string MhtHtmlPart(const std::string& mht);

// The readable text of any document: an MHTML document is unpacked and converted, an HTML one
// converted, anything else passes through with its line ends made CR LF.
std::string DocumentText(const std::string& document);

}  // namespace tarv
