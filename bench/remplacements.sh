#!/usr/bin/env bash
# Replacing results against creating them: the tree of small files (64 x 48,
# 24 bits, in 100 folders) and 200 files of 1000 x 750 negated by krova-lot
# into an empty folder, then again over its own results (alone and with
# --sync), against gm mogrify (one call, and one per folder under GNU
# parallel), ImageMagick's mogrify per folder under parallel, cp -r and
# rsync -I over existing outputs, each also followed by a flush of the file
# system (sync -f); then the system calls (strace -f -c) and the CPU time of
# one new file against cp -r's. Medians of interleaved runs: each round runs
# every command once, in turn, so that a change of the machine's load falls
# on all of them alike.
#
#   bench/remplacements.sh [BUILD_DIR] [ROUNDS]
#
# KROVA_BENCH_FICHIERS: files in the tree (default 20000); KROVA_BENCH_DIR:
# where they go (default /tmp, a fresh folder removed at the end). A peer
# that is absent gives "—". Needs python3.
set -euo pipefail

BUILD=${1:-build}
ROUNDS=${2:-5}
NOMBRE=${KROVA_BENCH_FICHIERS:-20000}
GEN=$(realpath -m "$BUILD/tools/krova-gen")
LOT=$(realpath -m "$BUILD/cli/krova-lot")
for exe in "$GEN" "$LOT"; do
  [[ -x $exe ]] || { echo "remplacements.sh : $exe absent (cmake --build $BUILD --target krova-gen krova-lot)" >&2; exit 2; }
done
command -v python3 >/dev/null || { echo "remplacements.sh : python3 absent" >&2; exit 2; }

WORK=$(mktemp -d "${KROVA_BENCH_DIR:-/tmp}/krova-remplacements-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
"$GEN" image 24 64 48 petit.bmp
"$GEN" image 24 1000 750 moyen.bmp

python3 - "$WORK" "$LOT" "$NOMBRE" "$ROUNDS" <<'PY'
import os, resource, shutil, statistics, subprocess, sys, time
work, lot, nombre, tours = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
os.chdir(work)
jobs = os.cpu_count()
def sh(commande):
    return subprocess.run(commande, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
def avec(outil):
    return shutil.which(outil) is not None
for d in range(100):
    os.makedirs(f"arbre/d{d:03}")
for i in range(nombre):
    shutil.copyfile("petit.bmp", f"arbre/d{i % 100:03}/image-{i:06}.bmp")
os.makedirs("grands")
for i in range(200):
    shutil.copyfile("moyen.bmp", f"grands/image-{i:03}.bmp")
print(f"remplacements.sh : {nombre} fichiers 64 × 48 en 100 dossiers, 200 de 1000 × 750, {jobs} processeurs, "
      f"{tours} tours", file=sys.stderr)

def mesures(source, tag):
    # (name, text, preparation, command); every output folder is "s-<name>".
    vide = lambda n: f"rm -rf s-{n} && mkdir s-{n} && sync"
    plein = lambda n, remplir: f"[ -d s-{n} ] || {{ mkdir s-{n} && {remplir}; }}; sync"
    lotc = f"'{lot}' {source} negatif -d"
    m = [("creer", "krova-lot ... -d (dossier vide)", vide("creer"), f"{lotc} s-creer"),
         ("remplacer", "krova-lot ... -d (sur ses résultats)", plein("remplacer", f"{lotc} s-remplacer"),
          f"{lotc} s-remplacer"),
         ("remplacer-sync", "krova-lot ... -d --sync (sur ses résultats)",
          plein("remplacer-sync", f"{lotc} s-remplacer-sync"), f"{lotc} s-remplacer-sync --sync")]
    peers = []
    if avec("gm"):
        peers.append(("gm", "find | xargs gm mogrify -create-directories -output-directory",
                      f"cd {source} && find . -name '*.bmp' -print0 | xargs -0 gm mogrify -create-directories "
                      f"-output-directory ../s-NOM -negate"))
        if avec("parallel") and tag == "arbre":
            peers.append(("pgm", "ls | parallel 'gm mogrify -output-directory' (un appel par dossier)",
                          f"cd {source} && ls | parallel --will-cite -j {jobs} "
                          f"'cd {{}} && gm mogrify -output-directory ../../s-NOM/{{}} -negate *.bmp'"))
    if avec("mogrify") and avec("parallel"):
        if tag == "arbre":
            peers.append(("pim", "ls | parallel 'mogrify -path' (un appel par dossier)",
                          f"cd {source} && ls | parallel --will-cite -j {jobs} "
                          f"'mogrify -path ../s-NOM/{{}} -negate {{}}/*.bmp'"))
        else:
            peers.append(("pim", "find | parallel -X mogrify -path",
                          f"find {source} -name '*.bmp' -print0 | parallel --will-cite -0 -X -j {jobs} "
                          f"mogrify -path s-NOM -negate"))
    peers.append(("cp", "cp -r (sur des fichiers existants)", f"cp -r {source}/. s-NOM/"))
    if avec("rsync"):
        peers.append(("rsync", "rsync -a -I (sur des fichiers existants)", f"rsync -a -I {source}/ s-NOM/"))
    for nom, texte, commande in peers:
        for synchro in (False, True):
            n = nom + ("-sync" if synchro else "")
            c = commande.replace("NOM", n)
            # Outputs made once (the tree mirrored), then replaced at every run.
            remplir = f"(cd {source} && find . -type d -exec mkdir -p ../s-{n}/{{}} \\;) && {c}"
            m.append((n, texte + (" ; sync -f" if synchro else ""), plein(n, remplir),
                      c + (f" ; sync -f {work}/s-{n}" if synchro else "")))
    return m

def r(a, b):
    return "—" if a is None or b is None or b <= 0 else f"{a / b:.2f}"

def chrono(commande):
    avant = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    statut = sh(commande)
    mur = time.perf_counter() - t
    apres = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (apres.ru_utime - avant.ru_utime) + (apres.ru_stime - avant.ru_stime)
    return (mur, cpu) if statut == 0 else (None, None)

def banc(source, tag, fichiers):
    m = mesures(source, tag)
    murs = {n: [] for n, *_ in m}
    cpus = {n: [] for n, *_ in m}
    for tour in range(tours + 1):  # the first round warms the caches and makes the outputs
        decalage = tour % len(m)
        for nom, texte, prep, commande in m[decalage:] + m[:decalage]:
            sh(prep)
            mur, cpu = chrono(commande)
            if tour > 0 and mur is not None:
                murs[nom].append(mur)
                cpus[nom].append(cpu)
    med = lambda v: statistics.median(v) if v else None
    f = lambda v: "—" if v is None else f"{v:.3f}"
    creer, remplacer = med(murs["creer"]), med(murs["remplacer"])
    print(f"| {fichiers} | mur s (médiane) | CPU s (médiane) | / krova-lot créant | / krova-lot remplaçant |")
    print("|---|---:|---:|---:|---:|")
    for nom, texte, *_ in m:
        v = med(murs[nom])
        print(f"| `{texte}` | {f(v)} | {f(med(cpus[nom]))} | {r(v, creer)} | {r(v, remplacer)} |")
    print()

banc("arbre", "arbre", f"{nombre} fichiers 64 × 48 en 100 dossiers")
banc("grands", "grands", "200 fichiers 1000 × 750")

# System calls and CPU per new file, krova-lot (one worker) against cp -r:
# the difference between a folder of 2N files and one of N, over N, so that
# what a process costs to start is left out.
if avec("strace"):
    par = max(nombre // 100, 10)
    for dossier, n in (("un", par), ("deux", 2 * par)):
        os.makedirs(dossier)
        for i in range(n):
            shutil.copyfile("petit.bmp", f"{dossier}/image-{i:06}.bmp")
    def appels(commande):
        sh(f"rm -rf s-appels && mkdir s-appels && strace -f -c -o appels.txt {commande}")
        for ligne in open("appels.txt"):
            champs = ligne.split()
            if champs and champs[-1] == "total":
                return int(champs[3])
        return 0
    def cpu(commande):
        v = []
        for _ in range(tours):
            sh("rm -rf s-appels && mkdir s-appels")
            v.append(chrono(commande)[1])
        return statistics.median(v)
    lot_c = lambda d: f"'{lot}' {d} negatif -d s-appels -j 1"
    cp_c = lambda d: f"cp -r {d}/. s-appels/"
    lot_appels = (appels(lot_c("deux")) - appels(lot_c("un"))) / par
    cp_appels = (appels(cp_c("deux")) - appels(cp_c("un"))) / par
    lot_cpu = (cpu(lot_c("deux")) - cpu(lot_c("un"))) / par
    cp_cpu = (cpu(cp_c("deux")) - cpu(cp_c("un"))) / par
    print(f"| un nouveau fichier (dossiers de {2 * par} et {par} fichiers, un fil) | appels système | CPU µs |")
    print("|---|---:|---:|")
    print(f"| krova-lot negatif | {lot_appels:.1f} | {lot_cpu * 1e6:.0f} |")
    print(f"| cp -r | {cp_appels:.1f} | {cp_cpu * 1e6:.0f} |")
    print(f"| rapport | {r(lot_appels, cp_appels)} | {r(lot_cpu, cp_cpu)} |")
PY
