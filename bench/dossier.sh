#!/usr/bin/env bash
# Whole-command timings at folder scale: 200 images of 1000 x 750, 24 bits,
# negated into a new folder by krova-lot's folder mode, by GraphicsMagick and
# ImageMagick mogrify, by a shell loop of single-file krova-lot commands, next
# to a cp of the folder; then one 8000 x 6000 image negated to a new name and
# over an existing file, next to cp and cp + sync; and the start-up on a 4 x 4
# image. Medians (hyperfine), with the ratios the tool aims at.
#
#   bench/dossier.sh [BUILD_DIR] [RUNS] [TOOL_RUNS]
#
# BUILD_DIR defaults to ./build (krova-gen and krova-lot built there), RUNS
# (krova-lot, cp) to 5, TOOL_RUNS (mogrify, the shell loop) to 3.
# KROVA_BENCH_DIR chooses where the files go (default /tmp; a fresh folder,
# removed at the end); KROVA_BENCH_FICHIERS changes the number of images.
# Before each run the output is removed and the file system synced, so no
# run pays for the write-back of the one before.
set -euo pipefail

BUILD=${1:-build}
RUNS=${2:-5}
TOOL_RUNS=${3:-3}
NOMBRE=${KROVA_BENCH_FICHIERS:-200}
source "$(dirname "$0")/commun.sh"
programmes_krova dossier.sh "$BUILD"
GM=""; IM=""
if command -v gm >/dev/null; then GM=gm; else echo "dossier.sh : GraphicsMagick (gm) absent, ligne ignorée" >&2; fi
if command -v mogrify >/dev/null; then IM=mogrify; else echo "dossier.sh : ImageMagick (mogrify) absent, ligne ignorée" >&2; fi

WORK=$(mktemp -d "${KROVA_BENCH_DIR:-/tmp}/krova-dossier-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

mkdir entrees
"$GEN" image 24 1000 750 modele.bmp
for i in $(seq -w 1 "$NOMBRE"); do cp modele.bmp "entrees/image-$i.bmp"; done
"$GEN" image 24 8000 6000 grande.bmp
sync
echo "dossier.sh : $NOMBRE fichiers de $(stat -c %s modele.bmp) octets, grande image de $(stat -c %s grande.bmp) octets" >&2

DOSSIER_VIDE="rm -rf sorties && mkdir sorties && sync"
mesurer lot.json "$RUNS" "$DOSSIER_VIDE" "'$LOT' entrees/*.bmp negatif -d sorties"
mesurer lot-j1.json "$RUNS" "$DOSSIER_VIDE" "'$LOT' entrees/*.bmp negatif -d sorties -j 1"
mesurer lot-sync.json "$RUNS" "$DOSSIER_VIDE" "'$LOT' entrees/*.bmp negatif -d sorties --sync"
mesurer cp.json "$RUNS" "$DOSSIER_VIDE" "cp entrees/*.bmp sorties/"
mesurer boucle.json "$TOOL_RUNS" "$DOSSIER_VIDE" \
  "for f in entrees/*.bmp; do '$LOT' \"\$f\" negatif -o \"sorties/\${f##*/}\" || exit 1; done"
[[ -n $GM ]] && mesurer gm.json "$TOOL_RUNS" "$DOSSIER_VIDE" "cd entrees && gm mogrify -output-directory ../sorties -negate *.bmp"
[[ -n $IM ]] && mesurer im.json "$TOOL_RUNS" "$DOSSIER_VIDE" "mogrify -path sorties -negate entrees/*.bmp"

NOUVEAU="rm -f nouveau.bmp && sync"
EXISTANT="cp grande.bmp existant.bmp && sync"
mesurer g-lot.json "$RUNS" "$NOUVEAU" "'$LOT' grande.bmp negatif -o nouveau.bmp"
mesurer g-cp.json "$RUNS" "$NOUVEAU" "cp grande.bmp nouveau.bmp"
[[ -n $GM ]] && mesurer g-gm.json "$TOOL_RUNS" "$NOUVEAU" "gm convert grande.bmp -negate nouveau.bmp"
mesurer g-lot-remplace.json "$RUNS" "$EXISTANT" "'$LOT' grande.bmp negatif -o existant.bmp"
mesurer g-cp-remplace.json "$RUNS" "$EXISTANT" "cp grande.bmp existant.bmp"
mesurer g-cpsync-remplace.json "$RUNS" "$EXISTANT" "cp grande.bmp existant.bmp && sync existant.bmp"

# Start-up: a 4 x 4 image, each command run without a shell in between.
"$GEN" image 24 4 4 petit.bmp
demarrage() {  # name prepare command...
  local nom=$1 preparer=$2; shift 2
  hyperfine -N --style none --warmup 5 --runs 100 --prepare "$preparer" --export-json "$nom.json" "$*" >/dev/null 2>&1 \
    || echo '{"results": [{"median": null, "user": null, "system": null}]}' >"$nom.json"
}
demarrage p-lot "rm -f p.bmp" "$LOT" petit.bmp negatif -o p.bmp
demarrage p-infos "true" "$LOT" petit.bmp infos
demarrage p-rendu "rm -f p.png" "$LOT" petit.bmp rendu 4 4 p.png
demarrage p-cp "rm -f p.bmp" cp petit.bmp p.bmp

python3 - "$WORK" "$NOMBRE" <<'EOF'
import json, os, sys
work, nombre = sys.argv[1], sys.argv[2]

def resultat(name):
    path = os.path.join(work, name + ".json")
    if not os.path.exists(path):
        return None
    return json.load(open(path))["results"][0]

def median(name):
    r = resultat(name)
    return None if r is None else r["median"]

def cpu(name):
    r = resultat(name)
    return None if r is None or r.get("user") is None else r["user"] + r["system"]

def s(v):
    return "—" if v is None else f"{v:.3f}"

def ratio(a, b):
    return "—" if a is None or b is None or b == 0 else f"{a / b:.2f}"

print(f"| commande ({nombre} fichiers 1000 × 750, 24 bits) | mur s (médiane) | cpu s |")
print("|---|---:|---:|")
for nom, texte in [("lot", "krova-lot entrees/*.bmp negatif -d sorties"),
                   ("lot-j1", "krova-lot ... -d sorties -j 1"),
                   ("lot-sync", "krova-lot ... -d sorties --sync"),
                   ("boucle", "for f in entrees/*.bmp; do krova-lot \"$f\" negatif -o ...; done"),
                   ("gm", "gm mogrify -output-directory ../sorties -negate *.bmp"),
                   ("im", "mogrify -path sorties -negate entrees/*.bmp"),
                   ("cp", "cp entrees/*.bmp sorties/")]:
    print(f"| `{texte}` | {s(median(nom))} | {s(cpu(nom))} |")
print()
print("| commande (8000 × 6000, 24 bits) | mur s (médiane) | cpu s |")
print("|---|---:|---:|")
for nom, texte in [("g-lot", "krova-lot grande.bmp negatif -o nouveau.bmp"),
                   ("g-cp", "cp grande.bmp nouveau.bmp"),
                   ("g-gm", "gm convert grande.bmp -negate nouveau.bmp"),
                   ("g-lot-remplace", "krova-lot grande.bmp negatif -o existant.bmp (remplace)"),
                   ("g-cp-remplace", "cp grande.bmp existant.bmp (remplace)"),
                   ("g-cpsync-remplace", "cp grande.bmp existant.bmp && sync existant.bmp")]:
    print(f"| `{texte}` | {s(median(nom))} | {s(cpu(nom))} |")

print()
print("| commande (4 × 4, 24 bits, sans shell) | mur ms (médiane) | cpu ms |")
print("|---|---:|---:|")
for nom, texte in [("p-lot", "krova-lot petit.bmp negatif -o p.bmp"),
                   ("p-infos", "krova-lot petit.bmp infos"),
                   ("p-rendu", "krova-lot petit.bmp rendu 4 4 p.png"),
                   ("p-cp", "cp petit.bmp p.bmp")]:
    m, c = median(nom), cpu(nom)
    print(f"| `{texte}` | {'—' if m is None else f'{m * 1000:.1f}'} | {'—' if c is None else f'{c * 1000:.1f}'} |")

pairs = [x for x in (median("gm"), median("im")) if x is not None]
pair = min(pairs) if pairs else None
lot = median("lot")
print()
print("| but | rapport | atteint |")
print("|---|---:|---|")
def but(texte, valeur, seuil, plus_grand):
    if valeur is None:
        print(f"| {texte} | — | — |"); return
    ok = valeur >= seuil if plus_grand else valeur <= seuil
    print(f"| {texte} | {valeur:.2f} | {'oui' if ok else 'non'} |")
but("dossier : pair le plus rapide / krova-lot ≥ 5", None if pair is None or not lot else pair / lot, 5, True)
but("dossier : krova-lot / cp ≤ 1", None if lot is None or not median("cp") else lot / median("cp"), 1, False)
but("nouvelle grande image : krova-lot / cp ≤ 1,5",
    None if median("g-lot") is None or not median("g-cp") else median("g-lot") / median("g-cp"), 1.5, False)
but("grande image remplacée : krova-lot / (cp + sync) ≤ 1,2",
    None if median("g-lot-remplace") is None or not median("g-cpsync-remplace")
    else median("g-lot-remplace") / median("g-cpsync-remplace"), 1.2, False)
EOF
