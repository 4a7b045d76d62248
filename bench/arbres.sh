#!/usr/bin/env bash
# Trees of small files (64 x 48, 24 bits) in 1000 folders, negated into a
# mirrored tree: krova-lot given the folder, krova-lot given the list that
# `find -print0` made (with --base, so that both write the same tree), and as
# peers `cp -r` folder by folder under GNU parallel and `rsync -a
# --files-from` on the same list. The runs are interleaved (one of each
# command, then again), each after the outputs are removed and the disk
# synced; medians of wall and system time and of peak memory.
#
#   bench/arbres.sh [BUILD_DIR] [RUNS]
#
# KROVA_BENCH_ARBRES: the trees' sizes (default "100000 1000000");
# KROVA_BENCH_DIR: where they go (default /tmp, a fresh folder removed at the
# end). A peer that is absent gives "—". Needs python3 and GNU time.
set -euo pipefail

BUILD=${1:-build}
RUNS=${2:-3}
TAILLES=${KROVA_BENCH_ARBRES:-100000 1000000}
source "$(dirname "$0")/commun.sh"
programmes_krova arbres.sh "$BUILD"
[[ -x /usr/bin/time ]] || { echo "arbres.sh : /usr/bin/time absent (paquet time)" >&2; exit 2; }
JOBS=$(nproc)

WORK=$(mktemp -d "${KROVA_BENCH_DIR:-/tmp}/krova-arbres-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
"$GEN" image 24 64 48 petit.bmp
# The program's own peak memory, one file given: what a name adds is counted beyond it.
mkdir -p seul sorties && cp petit.bmp seul/
/usr/bin/time -f %M -o base.txt "$LOT" seul negatif -d sorties 2>/dev/null

# One run of a command (bash -c) after the outputs are removed: "wall system kB".
mesure() {
  rm -rf sorties && mkdir sorties && sync
  /usr/bin/time -f "%e %S %M" -o temps.txt bash -c "$1" >/dev/null 2>journal.txt || { echo "échec"; return; }
  cat temps.txt
}

for nombre in $TAILLES; do
  rm -rf arbre && python3 - "$nombre" <<'PY'
import os, sys
n = int(sys.argv[1])
donnees = open("petit.bmp", "rb").read()
for d in range(1000):
    os.makedirs(f"arbre/d{d:04}")
for i in range(n):
    with open(f"arbre/d{i % 1000:04}/image-{i:07}.bmp", "wb") as f:
        f.write(donnees)
PY
  find arbre -name '*.bmp' -print0 >liste.0
  (cd arbre && find . -name '*.bmp' -print0) >relatifs.0
  sync
  echo "arbres.sh : $nombre fichiers en 1000 dossiers, $JOBS processeurs" >&2
  declare -A commandes=(
    [dossier]="'$LOT' arbre negatif -d sorties"
    [liste]="'$LOT' --liste liste.0 -0 --base arbre negatif -d sorties"
  )
  command -v parallel >/dev/null &&
    commandes[pcp]="cd arbre && ls | parallel --will-cite -j $JOBS cp -r {} ../sorties/{}"
  command -v rsync >/dev/null && commandes[rsync]="rsync -a --from0 --files-from=relatifs.0 arbre/ sorties/"
  : >"mesures-$nombre.txt"
  for ((r = 0; r < RUNS; r++)); do
    for nom in dossier liste pcp rsync; do
      [[ -n ${commandes[$nom]:-} ]] && echo "$nom $(mesure "${commandes[$nom]}")" >>"mesures-$nombre.txt"
    done
  done
  unset commandes
done

python3 - "$WORK" $TAILLES <<'PY'
import os, statistics, sys
work, tailles = sys.argv[1], sys.argv[2:]
base = float(open(os.path.join(work, "base.txt")).read().split()[-1])
textes = {"dossier": "krova-lot arbre negatif -d sorties",
          "liste": "krova-lot --liste liste.0 -0 --base arbre negatif -d sorties",
          "pcp": "ls | parallel cp -r {} ../sorties/{}",
          "rsync": "rsync -a --from0 --files-from=relatifs.0 arbre/ sorties/"}
for n in tailles:
    mesures = {}
    for ligne in open(os.path.join(work, f"mesures-{n}.txt")):
        nom, *valeurs = ligne.split()
        if len(valeurs) == 3:
            mesures.setdefault(nom, []).append([float(v) for v in valeurs])
    med = {nom: [statistics.median(v[i] for v in vs) for i in range(3)] for nom, vs in mesures.items()}
    ref = med.get("dossier")
    print(f"| {int(n):,} fichiers en 1000 dossiers | mur s | / dossier | système s | mémoire max Mo | octets par nom (au-delà de {base / 1024:.0f} Mo) |".replace(",", " "))
    print("|---|---:|---:|---:|---:|---:|")
    for nom, texte in textes.items():
        if nom not in med:
            print(f"| `{texte}` | — | — | — | — | — |")
            continue
        mur, systeme, ko = med[nom]
        rapport = f"{mur / ref[0]:.2f}" if ref else "—"
        octets = f"{(ko - base) * 1024 / int(n):.0f}" if nom in ("dossier", "liste") else "—"
        print(f"| `{texte.replace('|', chr(92) + '|')}` | {mur:.2f} | {rapport} | {systeme:.1f} | {ko / 1024:.0f} | {octets} |")
    print()
PY
