#include "text/document_text.h"

#include <gtest/gtest.h>

#include <string>

#include "text/code_page.h"

namespace tarv {
namespace {

struct Case {
    std::string input;
    std::string text;
};

template <std::size_t N>
void ExpectAll(const Case (&cases)[N], std::string (*convert)(const std::string&)) {
    for (const Case& c : cases) EXPECT_EQ(convert(c.input), c.text) << ::testing::PrintToString(c.input);
}

TEST(HtmlToTextTest, TagsAndLineBreaks) {
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"<b>bold</b> and <i>italic</i>", "bold and italic"},
        {"one<br>two<br/>three<BR >four", "one\r\ntwo\r\nthree\r\nfour"},
        {"one<br><br>two", "one\r\n\r\ntwo"},
        {"<p>first</p><p>second</p>", "first\r\n\r\nsecond"},
        {"<div>a</div><div>b</div>", "a\r\nb"},
        {"<ul><li>x</li><li>y</li></ul>after", "x\r\ny\r\nafter"},
        {"<h1>Title</h1>body", "Title\r\n\r\nbody"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\r\nc"},
        // Breaks before the first text and after the last are not shown.
        {"<p><br>text</p><p></p><br>", "text"},
        {"<a href=\"x>y\" title='a>b'>link</a>", "link"},
        {"<!-- a <b>comment</b> -->shown", "shown"},
        {"<!DOCTYPE html><?xml version=\"1.0\"?>x", "x"},
        {"<span>a</span><span>b</span>", "ab"},
    };
    ExpectAll(cases, HtmlToText);
}

TEST(HtmlToTextTest, WhiteSpaceCollapsesLikeABrowser) {
    const Case cases[] = {
        {"  a   b\t\tc\r\n\r\nd  ", "a b c d"},
        {"<p>  lead</p>  <p>trail  </p>", "lead\r\n\r\ntrail"},
        {"a <br> b", "a\r\nb"},
        {"<pre>  x\n  y</pre>z", "  x\r\n  y\r\n\r\nz"},
        {"a&nbsp;&nbsp;b", "a  b"},
        {"word <b> </b> word", "word word"},
    };
    ExpectAll(cases, HtmlToText);
}

TEST(HtmlToTextTest, HiddenContentIsDropped) {
    const Case cases[] = {
        {"<html><head><title>T</title><style>p{}</style></head><body>text</body></html>", "text"},
        {"a<script>if (a < b) document.write('<p>x</p>');</script>b", "ab"},
        {"a<SCRIPT type=x>var s = '</scr' + 'ipt>';</SCRIPT>b", "ab"},
        {"a<style>never closed", "a"},
        {"<head>meta only", ""},
    };
    ExpectAll(cases, HtmlToText);
}

TEST(HtmlToTextTest, EntitiesAreDecoded) {
    CodePageScope latin(1252);
    const Case cases[] = {
        {"&amp; &lt; &gt; &quot; &apos;", "& < > \" '"},
        {"&#65;&#x42;&#X43;&#0068;", "ABCD"},
        {"&#233;&eacute;", "\xE9&eacute;"},  // unknown names stay as written
        {"&copy; 2024 &mdash; &#8364;", "\xA9 2024 \x97 \x80"},
        {"&#x4E2D;", "?"},                   // not in code page 1252
        {"&#99999999999999999999;x", "?x"},  // huge numbers do not wrap around
        {"&#x110000;&#0;", "??"},
        {"&amp", "&"},  // the ';' is optional for the common names
        {"&#65", "A"},
        {"& alone &; &#; &#x; &#xZ", "& alone &; &#; &#x; &#xZ"},
        {"a &lt;b&gt; c", "a <b> c"},  // decoded brackets are text, not tags
    };
    ExpectAll(cases, HtmlToText);
}

TEST(HtmlToTextTest, ReferencesOutsideTheCodePageUseAStandInOrQuestionMark) {
    CodePageScope chinese(936);
    const Case cases[] = {
        {"&#65;&mdash;&#8220;x&#8221;", "A-\"x\""},
        {"&#233;&#x4E2D;", "??"},
    };
    ExpectAll(cases, HtmlToText);
}

TEST(HtmlToTextTest, DoubleByteTextIsKeptAsItIs) {
    CodePageScope chinese(936);
    // "中文" in GB2312 with a tag and a break around it.
    EXPECT_EQ(HtmlToText("<p>\xD6\xD0\xCE\xC4</p>\xD6\xD0<br>x"), "\xD6\xD0\xCE\xC4\r\n\r\n\xD6\xD0\r\nx");
}

TEST(HtmlToTextTest, BrokenInputHasADefinedResult) {
    const Case cases[] = {
        {"text<b", "text"},                    // unterminated tag: dropped to the end
        {"a <p class=\"never closed>b", "a"},  // unterminated quote likewise
        {"a < b and c<5", "a < b and c<5"},    // no tag: '<' not followed by a name
        {"x<", "x<"},
        {"<!-- open comment", ""},
        {"<b><i><u>deep</b></i>", "deep"},  // badly nested
        {"</p></div></pre>text", "text"},   // closing tags without openers
        {"&", "&"},
        {"&#x", "&#x"},
        {std::string("a\0b", 3), "ab"},  // NUL bytes are not text
        {"\xD6", "\xD6"},                // a lone high byte at the end
    };
    ExpectAll(cases, HtmlToText);
}

TEST(HtmlToTextTest, DeepNestingAndLongInputStayLinear) {
    std::string html;
    for (int i = 0; i < 20000; ++i) html += "<div><pre>";
    html += "x";
    const std::string text = HtmlToText(html);
    EXPECT_EQ(text, "x");
    EXPECT_EQ(HtmlToText(std::string(100000, '<') + "b"), std::string(99999, '<'));
}

std::string Mht(const std::string& htmlHeaders, const std::string& body, const char* eol = "\r\n") {
    std::string m;
    for (const char* line :
         {"From: <Saved by a browser>", "Subject: Licence", "MIME-Version: 1.0",
          "Content-Type: multipart/related;", "\tboundary=\"----=_NextPart_000\";", "\ttype=\"text/html\"",
          "", "This is a multi-part message in MIME format.", "", "------=_NextPart_000",
          "Content-Type: text/plain", "", "not this part", "------=_NextPart_000"})
        m += std::string(line) + eol;
    m += htmlHeaders + eol + eol + body + eol;
    m += std::string("------=_NextPart_000") + eol + "Content-Type: image/gif" + eol +
         "Content-Transfer-Encoding: base64" + eol + eol + "R0lGODlh" + eol;
    m += std::string("------=_NextPart_000--") + eol;
    return m;
}

TEST(MhtTest, FindsAndDecodesTheHtmlPart) {
    CodePageScope latin(1252);
    const Case cases[] = {
        // quoted-printable, with soft line breaks and an escaped '='.
        {Mht("Content-Type: text/html; charset=\"windows-1252\"\r\nContent-Transfer-Encoding: "
             "quoted-printable",
             "<p>Licen=\r\nce =3D agreement =E9</p>"),
         "Licence = agreement \xE9"},
        // base64 of "<b>Hi</b><br>there"
        {Mht("Content-Type: text/html\r\nContent-Transfer-Encoding: base64", "PGI+SGk8L2I+PGJy\r\nPnRoZXJl"),
         "Hi\r\nthere"},
        // no encoding (7bit), LF line ends
        {Mht("Content-Type: text/html", "<p>plain</p>", "\n"), "plain"},
        // a bad escape stays as written
        {Mht("Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable", "a=ZZb=4"), "a=ZZb=4"},
    };
    ExpectAll(cases, DocumentText);
}

TEST(MhtTest, SinglePartAndMissingParts) {
    const Case cases[] = {
        {"MIME-Version: 1.0\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "<p>one=20part</p>\r\n",
         "one part"},
        // multipart without an HTML part, without a boundary, and with no parts at all
        {"MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: image/png\r\n\r\nxx\r\n--b--\r\n",
         ""},
        {"MIME-Version: 1.0\r\nContent-Type: multipart/related\r\n\r\n<p>x</p>", ""},
        {"MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=b\r\n", ""},
        // an unquoted boundary, the part never closed
        {"Content-Type: multipart/related; boundary=XY; type=text/html\n\n--XY\nContent-Type: "
         "TEXT/HTML\n\n<i>open",
         "open"},
    };
    ExpectAll(cases, DocumentText);
}

TEST(DocumentTextTest, PicksTheKindOfDocument) {
    const Case cases[] = {
        {"Plain licence\nsecond line\r\nthird\rfourth", "Plain licence\r\nsecond line\r\nthird\r\nfourth"},
        {"1. Terms: none", "1. Terms: none"},  // a colon on the first line is no MIME header
        {"\xEF\xBB\xBF<p>marked</p>", "marked"},
        {"  \r\n<html><body>x &amp; y</body></html>", "x & y"},
        {"Title\n<p>body</p>", "Title\r\n\r\nbody"},
        {"", ""},
    };
    ExpectAll(cases, DocumentText);
}

}  // namespace
}  // namespace tarv
