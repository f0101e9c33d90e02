#!/usr/bin/env python3
"""Reads a DXF file with ezdxf, audits it and lists what it holds, one item a line.

Usage: check_dxf.py FILE.dxf OUT.txt [FILE.dxf OUT.txt ...]
Exit status 0 when ezdxf read every file and its audit found no error; the
audit's errors go to standard error. Each OUT lists:
  LAYER name colour linetype
  LTYPE name total-length dash dash ...  (gaps negative; no dashes: solid)
  LINE layer linetype colour x1 y1 x2 y2
  CIRCLE layer linetype colour cx cy r
  ARC layer linetype colour cx cy r start end
  POINT layer colour x y
  TEXT layer x y ax ay height width rotation text-as-Shift-JIS-hex
  SOLID layer colour rgb-of-the-colour x0 y0 x1 y1 x2 y2 x3 y3 true-colour-or-"-"
  OTHER type
Numbers are printed with six decimals, as the file gives them.
"""
import sys

import ezdxf
import ezdxf.colors


def f(v):
    return "%.6f" % v


def check(src, out):
    try:
        doc = ezdxf.readfile(src, encoding="cp932", errors="surrogateescape")
    except Exception as e:  # noqa: BLE001 - any failure to read is the finding
        print("%s: read failed: %r" % (src, e), file=sys.stderr)
        return 2
    auditor = doc.audit()
    for err in auditor.errors:
        print("%s: audit error: %s" % (src, err.message), file=sys.stderr)
    rows = []
    for layer in doc.layers:
        rows.append("LAYER %s %d %s" % (layer.dxf.name, layer.dxf.color, layer.dxf.linetype))
    for lt in doc.linetypes:
        tags = lt.pattern_tags.tags
        pattern = [t.value for t in tags if t.code == 49]
        total = tags.get_first_value(40, 0.0) if tags else 0.0
        rows.append(" ".join(["LTYPE", lt.dxf.name] + [f(total)] + [f(v) for v in pattern]))
    for e in doc.modelspace():
        t = e.dxftype()
        d = e.dxf
        if t == "LINE":
            rows.append(" ".join(["LINE", d.layer, d.linetype, str(d.color),
                                  f(d.start.x), f(d.start.y), f(d.end.x), f(d.end.y)]))
        elif t in ("CIRCLE", "ARC"):
            row = [t, d.layer, d.linetype, str(d.color), f(d.center.x), f(d.center.y), f(d.radius)]
            if t == "ARC":
                row += [f(d.start_angle), f(d.end_angle)]
            rows.append(" ".join(row))
        elif t == "POINT":
            rows.append(" ".join(["POINT", d.layer, str(d.color), f(d.location.x), f(d.location.y)]))
        elif t == "TEXT":
            raw = d.text.encode("cp932", errors="surrogateescape").hex()
            rows.append(" ".join(["TEXT", d.layer, f(d.insert.x), f(d.insert.y),
                                  f(d.align_point.x), f(d.align_point.y), f(d.height),
                                  f(d.width), f(d.rotation), raw or "-"]))
        elif t == "SOLID":
            rgb = "%02x%02x%02x" % ezdxf.colors.aci2rgb(d.color)
            corners = [d.vtx0, d.vtx1, d.vtx2, d.vtx3]
            true = "%06x" % d.true_color if d.hasattr("true_color") else "-"
            rows.append(" ".join(["SOLID", d.layer, str(d.color), rgb] +
                                 [f(v) for p in corners for v in (p.x, p.y)] + [true]))
        else:
            rows.append("OTHER " + t)
    with open(out, "w", encoding="ascii", errors="backslashreplace") as fp:
        fp.write("\n".join(rows) + "\n")
    return 1 if auditor.has_errors else 0


def main():
    args = sys.argv[1:]
    if not args or len(args) % 2:
        print(__doc__, file=sys.stderr)
        return 2
    return max(check(args[i], args[i + 1]) for i in range(0, len(args), 2))


if __name__ == "__main__":
    sys.exit(main())
