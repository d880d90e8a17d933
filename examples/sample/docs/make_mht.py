#!/usr/bin/env python3
"""Writes licence.mht, the licence as a single-file web archive, from the installed copy of the
licence and its logo (../product/Docs/licence.htm and notepad.bmp).

    make_mht.py    run after editing licence.htm or redrawing the logo (../art/make_art.py)

The archive is a MIME multipart/related message with CR LF line ends: the HTML in
quoted-printable, then the logo in base64. Each part names its address in Content-Location, and
the HTML's relative "notepad.bmp" resolves against the HTML part's address to the logo's, so the
browser takes the picture from the archive. The output is the same bytes for the same inputs.
"""

import base64
import quopri
from pathlib import Path

HERE = Path(__file__).resolve().parent
DOCS = HERE.parent / "product" / "Docs"
BOUNDARY = "----=_NextPart_SampleNotes_Licence"
BASE = "file:///C:/SampleNotes/"


def lines(data):
    """The text's lines, whatever their ends were, joined again with CR LF."""
    return b"\r\n".join(data.replace(b"\r\n", b"\n").split(b"\n"))


def part(headers, body):
    head = "".join(f"{name}: {value}\r\n" for name, value in headers).encode("ascii")
    # The line end before the next boundary belongs to the boundary, so the body's own last line
    # end is kept by adding one more.
    body = body.rstrip(b"\r\n") + b"\r\n"
    return b"--" + BOUNDARY.encode("ascii") + b"\r\n" + head + b"\r\n" + body + b"\r\n"


def build():
    html = lines((DOCS / "licence.htm").read_bytes())
    # quotetabs off, header off: blanks are encoded only at line ends, as the format requires.
    html_qp = lines(quopri.encodestring(html.replace(b"\r\n", b"\n")))
    logo = (DOCS / "notepad.bmp").read_bytes()
    logo_b64 = base64.encodebytes(logo).replace(b"\n", b"\r\n").rstrip(b"\r\n")
    out = (
        b"From: <Saved by the Sample Notes build>\r\n"
        b"Subject: Sample Notes 1.0 - License Agreement\r\n"
        b"MIME-Version: 1.0\r\n"
        b"Content-Type: multipart/related;\r\n"
        b'\ttype="text/html";\r\n'
        b'\tboundary="' + BOUNDARY.encode("ascii") + b'"\r\n'
        b"\r\n"
        b"This is a multi-part message in MIME format.\r\n"
        b"\r\n"
    )
    out += part(
        [
            ("Content-Type", 'text/html; charset="us-ascii"'),
            ("Content-Transfer-Encoding", "quoted-printable"),
            ("Content-Location", BASE + "licence.htm"),
        ],
        html_qp,
    )
    out += part(
        [
            ("Content-Type", "image/bmp"),
            ("Content-Transfer-Encoding", "base64"),
            ("Content-Location", BASE + "notepad.bmp"),
        ],
        logo_b64,
    )
    out += b"--" + BOUNDARY.encode("ascii") + b"--\r\n"
    return out


def main():
    (HERE / "licence.mht").write_bytes(build())


if __name__ == "__main__":
    main()
