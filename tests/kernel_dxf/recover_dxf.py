#!/usr/bin/env python3
"""Reads a DXF file the way a user's program would: ezdxf's recover reader,
with no encoding given, so that the file's own header must name its code page.

Usage: recover_dxf.py FILE.dxf OUT.txt
OUT lists the version, the encoding ezdxf chose and every TEXT string as the
UTF-8 hex of what ezdxf decoded, one a line. Exit status 0 when the audit
found no error and every text decoded without a replacement or escaped byte.
"""
import sys

from ezdxf import recover


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    src, out = sys.argv[1], sys.argv[2]
    try:
        doc, auditor = recover.readfile(src)
    except Exception as e:  # noqa: BLE001 - any failure to read is the finding
        print("%s: read failed: %r" % (src, e), file=sys.stderr)
        return 2
    status = 0
    for err in auditor.errors:
        print("%s: audit error: %s" % (src, err.message), file=sys.stderr)
        status = 1
    rows = ["VERSION %s" % doc.dxfversion, "ENCODING %s" % doc.encoding]
    for e in doc.modelspace():
        if e.dxftype() != "TEXT":
            continue
        text = e.dxf.text
        if "\ufffd" in text or any(0xDC80 <= ord(c) <= 0xDCFF for c in text):
            print("%s: undecoded bytes in %r" % (src, text), file=sys.stderr)
            status = 1
        rows.append("TEXT " + (text.encode("utf-8", errors="backslashreplace").hex() or "-"))
    with open(out, "w", encoding="ascii") as fp:
        fp.write("\n".join(rows) + "\n")
    return status


if __name__ == "__main__":
    sys.exit(main())
