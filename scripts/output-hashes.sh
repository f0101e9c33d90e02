#!/usr/bin/env bash
# Prints one sha256 line per output of the sample, the fixtures, the real JWW
# drawings and the EMF corpus, for every kind the converter writes. Run it
# before and after a change that must not change any output, and diff the two.
#   scripts/output-hashes.sh BUILD_DIR > hashes.txt
set -euo pipefail
BIN="$(cd "${1:-build}" && pwd)/bin"
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/ox-hashes.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/in"
cp "$ROOT/examples/sample.jwc" "$WORK/in/sample.jwc"
"$BIN/jwcfix" sample "$WORK/in/fix-sample.jwc" >/dev/null
"$BIN/jwcfix" lines 500 "$WORK/in/fix-lines.jwc" --dashed >/dev/null
"$BIN/jwcfix" arcs 200 "$WORK/in/fix-arcs.jwc" >/dev/null
"$BIN/jwcfix" texts 200 "$WORK/in/fix-texts.jwc" >/dev/null
"$BIN/jwcfix" points 200 "$WORK/in/fix-points.jwc" >/dev/null
"$BIN/jwwfix" sample "$WORK/in/fix-sample.jww" >/dev/null
"$BIN/jwwfix" mix 300 "$WORK/in/fix-mix.jww" >/dev/null
for f in "$ROOT"/tests/data/jww/*.jww; do cp "$f" "$WORK/in/"; done
SETTINGS="$WORK/ox.ini"
: > "$SETTINGS"
cd "$WORK"
for f in in/*; do
  for kind in emf wmf bmp jpeg png pdf svg dxf jwc; do
    out="out.$kind"
    rm -f "$out"
    if "$BIN/ox-convert" "$f" "$out" --to "$kind" --settings "$SETTINGS" >/dev/null 2>&1; then
      # a PDF carries the time it was made; the rest of it must not change
      if [ "$kind" = pdf ]; then LC_ALL=C sed -i '/CreationDate/d' "$out"; fi
      echo "$(sha256sum < "$out" | cut -c1-64)  $(basename "$f").$kind"
    else
      echo "failed:$?  $(basename "$f").$kind"
    fi
  done
done
for f in "$ROOT"/../shared/corpus/emf/*.emf "$ROOT"/tests/data/emf/*.emf; do
  [ -f "$f" ] || continue
  rm -f out.png
  if "$BIN/ox-emfplay" "$f" out.png --width 400 >/dev/null 2>&1; then
    echo "$(sha256sum < out.png | cut -c1-64)  emfplay:$(basename "$f")"
  else
    echo "failed  emfplay:$(basename "$f")"
  fi
done
