#!/usr/bin/env bash
# Whole-command timings of `krova-lot importer` (tolerant read + classic
# write) on an 8000 x 6000 RLE8 file and an 8000 x 6000 24-bit file with a V5
# header, next to ImageMagick and GraphicsMagick converting the same file to
# a classic bitmap (BMP3:) and to a plain copy. Medians (hyperfine).
#
#   bench/importer.sh [BUILD_DIR] [RUNS] [TOOL_RUNS]
#
# BUILD_DIR defaults to ./build (targets krova-gen and krova-lot), RUNS
# (krova-lot and cp) to 5, TOOL_RUNS (ImageMagick, GraphicsMagick) to 3.
# KROVA_BENCH_DIR chooses where the images go (default: a fresh folder under
# /tmp, removed at the end). The output is removed before each run.
set -euo pipefail

BUILD=${1:-build}
RUNS=${2:-5}
TOOL_RUNS=${3:-3}
source "$(dirname "$0")/commun.sh"
programmes_krova importer.sh "$BUILD"
# ImageMagick's own convert, not a wrapper earlier in PATH, when it is there.
IM=""
if [[ -x /usr/bin/convert ]]; then IM=/usr/bin/convert; elif command -v convert >/dev/null; then IM=convert; fi
[[ -n $IM ]] || echo "importer.sh : ImageMagick (convert) absent, colonne ignorée" >&2
GM=""
if command -v gm >/dev/null; then GM=gm; else echo "importer.sh : GraphicsMagick (gm) absent, colonne ignorée" >&2; fi

WORK=$(mktemp -d "${KROVA_BENCH_DIR:-/tmp}/krova-importer-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
OUT=$WORK/sortie.bmp
EFFACER="rm -f '$OUT'"
FORMATS="rle8 v5-24"


for f in $FORMATS; do
  IN=$WORK/image-$f.bmp
  "$GEN" image "$f" 8000 6000 "$IN"
  stat -c %s "$IN" >"$WORK/$f.taille"
  echo "importer.sh : $f ($(cat "$WORK/$f.taille") octets)" >&2
  mesurer "$WORK/$f.cp.json" "$RUNS" "$EFFACER" "cp '$IN' '$OUT'"
  mesurer "$WORK/$f.lot.json" "$RUNS" "$EFFACER" "$LOT importer '$IN' -o '$OUT'"
  "$LOT" importer "$IN" -o "$OUT" && stat -c %s "$OUT" >"$WORK/$f.sortie"
  [[ -n $IM ]] && mesurer "$WORK/$f.im.json" "$TOOL_RUNS" "$EFFACER" "$IM '$IN' 'BMP3:$OUT'"
  [[ -n $GM ]] && mesurer "$WORK/$f.gm.json" "$TOOL_RUNS" "$EFFACER" "gm convert '$IN' 'BMP3:$OUT'"
  rm -f "$IN" "$OUT"
done

python3 - "$WORK" "$FORMATS" <<'PY'
import json, os, sys
work, formats = sys.argv[1], sys.argv[2].split()

def lire(name):
    path = os.path.join(work, name)
    return open(path).read().strip() if os.path.exists(path) else None

def median(name):
    texte = lire(name)
    return None if texte is None else json.loads(texte)["results"][0]["median"]

def ms(v):
    return "—" if v is None else f"{v * 1000:.0f}"

def ratio(a, b):
    return "—" if a is None or b is None or b == 0 else f"{a / b:.2f}"

print("| fichier | octets lus | octets écrits | cp ms | krova-lot importer ms | lot/cp | convert ms | convert/lot | gm ms | gm/lot |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for f in formats:
    cp, lot, im, gm = (median(f"{f}.{t}.json") for t in ("cp", "lot", "im", "gm"))
    print(f"| {f} | {lire(f + '.taille')} | {lire(f + '.sortie')} | {ms(cp)} | {ms(lot)} | {ratio(lot, cp)} | "
          f"{ms(im)} | {ratio(im, lot)} | {ms(gm)} | {ratio(gm, lot)} |")
PY
