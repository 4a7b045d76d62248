#!/usr/bin/env bash
# Whole-command timings on collections: a tree of small files (64 x 48,
# 24 bits) in 100 folders, negated into a mirrored tree by one krova-lot call,
# into one flat folder, by parts under xargs, against cp -r, cp -r folder by
# folder under GNU parallel, mogrify per folder under parallel, find | parallel
# -X mogrify and gm mogrify; --json infos against identify and vipsheader; the
# peak memory of krova-lot for the whole tree and for a quarter of it; and 200
# files of 1000 x 750 against the same peers. Medians (hyperfine).
#
#   bench/collections.sh [BUILD_DIR] [RUNS] [TOOL_RUNS]
#
# KROVA_BENCH_FICHIERS: files in the tree (default 20000); KROVA_BENCH_DIR:
# where they go (default /tmp, a fresh folder removed at the end). A peer
# that is absent gives "—". Needs hyperfine and python3.
set -euo pipefail

BUILD=${1:-build}
RUNS=${2:-5}
TOOL_RUNS=${3:-3}
NOMBRE=${KROVA_BENCH_FICHIERS:-20000}
source "$(dirname "$0")/commun.sh"
programmes_krova collections.sh "$BUILD"
avec() { command -v "$1" >/dev/null || { echo "collections.sh : $1 absent, lignes ignorées" >&2; return 1; }; }
JOBS=$(nproc)

WORK=$(mktemp -d "${KROVA_BENCH_DIR:-/tmp}/krova-collections-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# The tree: 100 folders, names unique over the whole tree so that the flat
# runs can hold them all in one folder.
"$GEN" image 24 64 48 petit.bmp
"$GEN" image 24 1000 750 moyen.bmp
python3 - "$NOMBRE" <<'PY'
import os, shutil, sys
n = int(sys.argv[1])
for d in range(100):
    os.makedirs(f"arbre/d{d:03}")
for i in range(n):
    shutil.copyfile("petit.bmp", f"arbre/d{i % 100:03}/image-{i:06}.bmp")
os.makedirs("grands")
for i in range(200):
    shutil.copyfile("moyen.bmp", f"grands/image-{i:03}.bmp")
PY
find arbre -name '*.bmp' -print0 >liste.0
head -z -n $((NOMBRE / 4)) liste.0 >quart.0
sync
echo "collections.sh : $NOMBRE fichiers de $(stat -c %s petit.bmp) octets en 100 dossiers, $JOBS processeurs" >&2

VIDE="rm -rf sorties && mkdir sorties && sync"
ARBRE_VIDE="rm -rf sorties && mkdir sorties && (cd arbre && for d in *; do mkdir ../sorties/\$d; done) && sync"
mesurer t-lot.json "$RUNS" "$VIDE" "'$LOT' arbre negatif -d sorties"
mesurer t-lot-plat.json "$RUNS" "$VIDE" "'$LOT' --liste liste.0 -0 negatif -d sorties"
mesurer t-lot-tranches.json "$RUNS" "$VIDE" \
  "seq 1 4 | xargs -P 4 -I{} '$LOT' arbre negatif -d sorties --tranche {}/4 -j $(((JOBS + 3) / 4))"
mesurer t-cp.json "$RUNS" "rm -rf sorties && sync" "cp -r arbre sorties"
if avec parallel; then
  mesurer t-pcp.json "$RUNS" "$VIDE" "cd arbre && ls | parallel --will-cite -j $JOBS cp -r {} ../sorties/{}"
  if avec mogrify; then
    mesurer t-pim.json "$TOOL_RUNS" "$ARBRE_VIDE" \
      "cd arbre && ls | parallel --will-cite -j $JOBS 'mogrify -path ../sorties/{} -negate {}/*.bmp'"
    mesurer t-pxim.json "$TOOL_RUNS" "$VIDE" \
      "find arbre -name '*.bmp' -print0 | parallel --will-cite -0 -X -j $JOBS mogrify -path sorties -negate"
  fi
fi
avec gm && mesurer t-gm.json "$TOOL_RUNS" "$VIDE" \
  "cd arbre && find . -name '*.bmp' -print0 | xargs -0 gm mogrify -create-directories -output-directory ../sorties -negate"

mesurer j-lot.json "$RUNS" "true" "'$LOT' arbre infos --json >/dev/null"
avec identify && mesurer j-im.json "$TOOL_RUNS" "true" \
  "find arbre -name '*.bmp' -print0 | parallel --will-cite -q -0 -X -j $JOBS identify -format '%w %h %z\n' >/dev/null"
avec vipsheader && mesurer j-vips.json "$TOOL_RUNS" "true" \
  "find arbre -name '*.bmp' -print0 | parallel --will-cite -0 -X -j $JOBS vipsheader >/dev/null"

mesurer g-lot.json "$RUNS" "$VIDE" "'$LOT' grands negatif -d sorties"
mesurer g-cp.json "$RUNS" "rm -rf sorties && sync" "cp -r grands sorties"
avec gm && mesurer g-gm.json "$TOOL_RUNS" "$VIDE" "cd grands && gm mogrify -output-directory ../sorties -negate *.bmp"
avec parallel && avec mogrify && mesurer g-pxim.json "$TOOL_RUNS" "$VIDE" \
  "find grands -name '*.bmp' -print0 | parallel --will-cite -0 -X -j $JOBS mogrify -path sorties -negate"

# Peak memory (kB) of one call on the whole tree and on a quarter of it.
memoire() { rm -rf sorties && /usr/bin/time -f %M "$LOT" --liste "$1" -0 negatif -d sorties 2>&1 >/dev/null | tail -1; }
echo "$(memoire liste.0) $(memoire quart.0)" >memoire.txt
# Metadata calls of one new result, counted in a run on 100 files.
if avec strace; then
  rm -rf sorties && mkdir sorties
  strace -f -c -e trace=openat,linkat,renameat,renameat2,newfstatat,mkdir,unlink,unlinkat -o appels.txt \
    "$LOT" arbre/d000 negatif -d sorties -j 1 >/dev/null 2>&1 || true
fi

python3 - "$WORK" "$NOMBRE" <<'PY'
import json, os, sys
work, nombre = sys.argv[1], int(sys.argv[2])
def median(nom):
    chemin = os.path.join(work, nom + ".json")
    if not os.path.exists(chemin): return None
    return json.load(open(chemin))["results"][0]["median"]
def s(v): return "—" if v is None else f"{v:.3f}"
def r(a, b): return "—" if a is None or b is None or b == 0 else f"{a / b:.2f}"
def c(texte): return "`" + texte.replace("|", "\\|") + "`"  # a pipe inside a table cell
print(f"| commande ({nombre} fichiers 64 × 48 en 100 dossiers) | mur s (médiane) | / cp -r | / parallel cp -r |")
print("|---|---:|---:|---:|")
cp, pcp = median("t-cp"), median("t-pcp")
for nom, texte in [("t-lot", "krova-lot arbre negatif -d sorties (arbre reproduit)"),
                   ("t-lot-plat", "krova-lot --liste liste.0 -0 negatif -d sorties (un dossier)"),
                   ("t-lot-tranches", "seq 1 4 | xargs -P 4 krova-lot arbre ... --tranche {}/4"),
                   ("t-cp", "cp -r arbre sorties"),
                   ("t-pcp", "ls | parallel cp -r {} ../sorties/{}"),
                   ("t-pim", "ls | parallel mogrify -path ../sorties/{} -negate {}/*.bmp"),
                   ("t-pxim", "find | parallel -X mogrify -path sorties -negate"),
                   ("t-gm", "find | xargs gm mogrify -create-directories -output-directory ../sorties -negate")]:
    m = median(nom)
    print(f"| {c(texte)} | {s(m)} | {r(m, cp)} | {r(m, pcp)} |")
print()
print(f"| infos ({nombre} fichiers) | mur s (médiane) | / krova-lot |")
print("|---|---:|---:|")
lot = median("j-lot")
for nom, texte in [("j-lot", "krova-lot arbre infos --json"),
                   ("j-im", "find | parallel -X identify -format '%w %h %z\\n'"),
                   ("j-vips", "find | parallel -X vipsheader")]:
    print(f"| {c(texte)} | {s(median(nom))} | {r(median(nom), lot)} |")
print()
print("| commande (200 fichiers 1000 × 750, 24 bits) | mur s (médiane) | / krova-lot |")
print("|---|---:|---:|")
lot = median("g-lot")
for nom, texte in [("g-lot", "krova-lot grands negatif -d sorties"), ("g-cp", "cp -r grands sorties"),
                   ("g-gm", "gm mogrify -output-directory ../sorties -negate"),
                   ("g-pxim", "find | parallel -X mogrify -path sorties -negate")]:
    print(f"| {c(texte)} | {s(median(nom))} | {r(median(nom), lot)} |")
tout, quart = open(os.path.join(work, "memoire.txt")).read().split()
print()
print(f"Mémoire maximale de krova-lot : {tout} ko pour {nombre} fichiers, {quart} ko pour {nombre // 4}.")
appels = os.path.join(work, "appels.txt")
if os.path.exists(appels):
    print()
    print(f"Appels de métadonnées pour {nombre // 100} résultats nouveaux d'un dossier (strace -c, -j 1) :")
    print()
    for ligne in open(appels):
        champs = ligne.split()
        if len(champs) >= 5 and champs[-1] in ("openat", "linkat", "renameat", "renameat2", "newfstatat", "mkdir", "unlink", "unlinkat"):
            print(f"- {champs[-1]} : {champs[3]}" + (f" (dont {champs[4]} en échec)" if len(champs) == 6 else ""))
PY

# Trees of 100,000 and 1,000,000 files: a list against the folder form and peers.
"$BENCH_DIR/arbres.sh" "$BUILD_DIR" "$TOOL_RUNS"

# The same tree and 200 large files replaced against created, and against
# peers over existing outputs; system calls and CPU of one new file.
"$BENCH_DIR/remplacements.sh" "$BUILD_DIR" "$RUNS"
