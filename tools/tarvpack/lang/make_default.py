#!/usr/bin/env python3
"""Builds default.lng, the packer's default language file, from default.utf8.txt.

    make_default.py            writes default.lng next to this script
    make_default.py --check    exits 1 when default.lng differs from what would be written

Each section is stored in the ANSI code page of the locales its header lists (GB2312 for 804,
Big5 for 404, C04 and 1404), because the setup shows the bytes without conversion. Lines end
with CR LF; there is no byte-order mark. Before writing, the texts are checked: every section has
the message table's keys and the same keys in the same order as the first, no text is empty, and
a text starts and ends with a blank in every language or in none.
"""

import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE / "default.utf8.txt"
OUTPUT = HERE / "default.lng"
KEY_TABLE = HERE.parents[2] / "src" / "text" / "message_id.cpp"

# Windows ANSI code page of each language code that the file may list (Python codec names).
# "gb2312" and "big5" are strict: a character outside those sets (a GBK-only one, say) is refused.
CODE_PAGES = {
    "409": "cp1252",
    "804": "gb2312",
    "404": "big5",
    "C04": "big5",
    "1404": "big5",
}


class SourceError(Exception):
    pass


def fail(line_number, message):
    raise SourceError(f"{SOURCE.name}:{line_number}: {message}")


def message_table_keys():
    """The key names of the message table, read from the program's own table."""
    text = KEY_TABLE.read_text(encoding="utf-8")
    table = text[text.index("kKeyNames") :]
    table = table[: table.index("};")]
    return [key for key in re.findall(r'"([^"]*)"', table) if key]


def parse_source(text):
    """Returns a list of (header, code list, [(key, text, line number)])."""
    sections = []
    for number, line in enumerate(text.split("\n"), start=1):
        line = line.rstrip("\r")
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("["):
            match = re.fullmatch(r"\[Language=([0-9A-Fa-f]+(?:,[0-9A-Fa-f]+)*)\]", line)
            if not match:
                fail(number, f"not a section header: {line}")
            sections.append((line, match.group(1).upper().split(","), []))
            continue
        if not sections:
            fail(number, "an entry before the first section header")
        key, equals, value = line.partition("=")
        if not equals or not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", key):
            fail(number, f"not a Key=Text line: {line}")
        if len(value) >= 2 and value.startswith('"') and value.endswith('"'):
            value = value[1:-1]
        elif value != value.strip(" "):
            fail(number, f"{key}: a text with leading or trailing blanks must be quoted")
        if not value:
            fail(number, f"{key}: empty text")
        sections[-1][2].append((key, value, number))
    return sections


def code_page_of(codes, number):
    pages = {CODE_PAGES.get(code) for code in codes}
    if None in pages:
        fail(number, f"no code page known for one of {','.join(codes)}")
    if len(pages) != 1:
        fail(number, f"the codes {','.join(codes)} do not share one code page")
    return pages.pop()


def blanks(value):
    return (value.startswith(" "), value.endswith(" "))


def build(text):
    sections = parse_source(text)
    if not sections:
        raise SourceError(f"{SOURCE.name}: no sections")
    required = message_table_keys()
    first_keys = [key for key, _, _ in sections[0][2]]
    first_texts = {key: value for key, value, _ in sections[0][2]}
    out = bytearray()
    for header, codes, entries in sections:
        header_line = entries[0][2] - 1 if entries else 0
        keys = [key for key, _, _ in entries]
        duplicates = sorted({key for key in keys if keys.count(key) > 1})
        if duplicates:
            fail(header_line, f"{header}: keys given twice: {', '.join(duplicates)}")
        missing = [key for key in required if key not in keys]
        if missing:
            fail(header_line, f"{header}: message keys missing: {', '.join(missing)}")
        if keys != first_keys:
            fail(header_line, f"{header}: keys differ from the first section's keys or order")
        page = code_page_of(codes, header_line)
        out += header.encode("ascii") + b"\r\n"
        for key, value, number in entries:
            if blanks(value) != blanks(first_texts[key]):
                fail(number, f"{key}: leading or trailing blank differs from the first section")
            try:
                encoded = value.encode(page)
            except UnicodeEncodeError as error:
                bad = value[error.start : error.end]
                fail(number, f"{key}: {bad!r} cannot be written in {page}")
            out += key.encode("ascii") + b"=" + encoded + b"\r\n"
    return bytes(out)


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1] != "--check"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        data = build(SOURCE.read_text(encoding="utf-8"))
    except (SourceError, OSError) as error:
        print(f"make_default: {error}", file=sys.stderr)
        return 1
    if len(argv) == 2:
        if not OUTPUT.exists() or OUTPUT.read_bytes() != data:
            print(f"make_default: {OUTPUT.name} is out of date; run {Path(__file__).name}", file=sys.stderr)
            return 1
        return 0
    OUTPUT.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
