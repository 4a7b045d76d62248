#!/usr/bin/env bash
# Whole-command timings: krova-lot (load + one operation + save) on an
# 8000 x 6000 image of every depth, next to a plain copy of the same file and
# to the equivalent ImageMagick and GraphicsMagick commands. Medians over
# several runs (hyperfine), one table with ratios.
#
#   bench/lot.sh [BUILD_DIR] [RUNS] [TOOL_RUNS]
#
# BUILD_DIR defaults to ./build (targets krova-gen and krova-lot built there),
# RUNS (krova-lot and cp) to 5, TOOL_RUNS (ImageMagick, GraphicsMagick) to 3.
# KROVA_BENCH_FORMATS limits the depths ("8 24" for example); KROVA_BENCH_DIR
# chooses where the images go (default: a fresh folder under /tmp, removed
# at the end). Each output file is removed before each run, so no command
# pays for deleting the previous output.
set -euo pipefail

BUILD=${1:-build}
RUNS=${2:-5}
TOOL_RUNS=${3:-3}
FORMATS=${KROVA_BENCH_FORMATS:-"1 4 8 16 16-565 24 32 32-masques"}
source "$(dirname "$0")/commun.sh"
programmes_krova lot.sh "$BUILD"

IM=""; GM=""
if command -v convert >/dev/null; then IM=convert; else echo "lot.sh : ImageMagick (convert) absent, colonne ignorée" >&2; fi
if command -v gm >/dev/null; then GM=gm; else echo "lot.sh : GraphicsMagick (gm) absent, colonne ignorée" >&2; fi

WORK=$(mktemp -d "${KROVA_BENCH_DIR:-/tmp}/krova-lot-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
OUT=$WORK/sortie.bmp
EFFACER="rm -f '$OUT'"

# name | krova-lot operation | ImageMagick options | GraphicsMagick options
# ImageMagick writes BMP3 (40-byte header) except for the alpha case.
OPERATIONS=(
  "copie||"
  "horizontal|horizontal|-flop|-flop"
  "vertical|vertical|-flip|-flip"
  "negatif|negatif|-negate|-negate"
  "ajuster|ajuster 25 -40 10|-channel R -evaluate multiply 1.25 -channel G -evaluate multiply 0.6 -channel B -evaluate multiply 1.1 +channel|-operator Red Multiply 1.25 -operator Green Multiply 0.6 -operator Blue Multiply 1.1"
  "griser|griser 100|-colorspace Gray -type TrueColor|-colorspace Gray -type TrueColor"
  "24bits|24bits|-type TrueColor|-type TrueColor"
  "32bits|32bits|-alpha set -type TrueColorAlpha|-type TrueColorMatte"
)


for f in $FORMATS; do
  IN=$WORK/image-$f.bmp
  "$GEN" image "$f" 8000 6000 "$IN"
  echo "lot.sh : format $f ($(stat -c %s "$IN") octets)" >&2
  mesurer "$WORK/$f.cp.json" "$RUNS" "$EFFACER" "cp '$IN' '$OUT'"
  mesurer "$WORK/$f.cpsync.json" "$RUNS" "$EFFACER" "cp '$IN' '$OUT' && sync '$OUT'"
  for ligne in "${OPERATIONS[@]}"; do
    IFS='|' read -r nom lot im gm <<<"$ligne"
    mesurer "$WORK/$f.$nom.lot.json" "$RUNS" "$EFFACER" "$LOT" "'$IN'" $lot -o "'$OUT'"
    if [[ -n $im && -n $IM ]]; then
      format=BMP3; [[ $nom == 32bits ]] && format=BMP
      mesurer "$WORK/$f.$nom.im.json" "$TOOL_RUNS" "$EFFACER" convert "'$IN'" $im "$format:'$OUT'"
    fi
    if [[ -n $gm && -n $GM ]]; then
      mesurer "$WORK/$f.$nom.gm.json" "$TOOL_RUNS" "$EFFACER" gm convert "'$IN'" $gm "'$OUT'"
    fi
  done
  rm -f "$IN" "$OUT"
done

python3 - "$WORK" "$FORMATS" "${OPERATIONS[@]}" <<'EOF'
import json, os, sys
work, formats, operations = sys.argv[1], sys.argv[2].split(), [o.split('|')[0] for o in sys.argv[3:]]

def median(name):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        return None
    return json.load(open(path))["results"][0]["median"]

def ms(v):
    return "—" if v is None else f"{v * 1000:.0f}"

def ratio(a, b):
    return "—" if a is None or b is None or b == 0 else f"{a / b:.2f}"

print("| format | opération | cp ms | cp+sync ms | krova-lot ms | lot/cp | lot/(cp+sync) | convert ms | convert/lot | gm ms | gm/lot |")
print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for f in formats:
    cp, cps = median(f"{f}.cp.json"), median(f"{f}.cpsync.json")
    for op in operations:
        lot, im, gm = (median(f"{f}.{op}.{t}.json") for t in ("lot", "im", "gm"))
        print(f"| {f} | {op} | {ms(cp)} | {ms(cps)} | {ms(lot)} | {ratio(lot, cp)} | {ratio(lot, cps)} | "
              f"{ms(im)} | {ratio(im, lot)} | {ms(gm)} | {ratio(gm, lot)} |")
EOF
