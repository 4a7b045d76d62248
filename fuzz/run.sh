#!/usr/bin/env bash
# Builds the fuzz targets with clang in a folder of their own, writes the
# seeds with krova-gen and runs each target for the given time, on a working
# corpus kept in the build folder (the source tree is never written).
#   fuzz/run.sh [SECONDES [PROCESSUS]]      (60 s, 1 process by default)
# Inputs that fail are left in BUILD/artefacts-CIBLE/; the status is 1 then.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
secondes=${1:-60}
processus=${2:-1}
build=${BUILD_FUZZ:-$racine/build-fuzz}

cmake -S "$racine" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKROVA_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_bmp fuzz_palette fuzz_importation fuzz_images graines_images krova-gen -j "${JOBS:-4}"

echec=0
for cible in bmp palette importation images; do
  graines=$build/graines-$cible corpus=$build/corpus-$cible artefacts=$build/artefacts-$cible
  rm -rf "$graines"
  mkdir -p "$graines" "$corpus" "$artefacts"
  case $cible in
    bmp) modes=corpus extension=bmp ;;
    palette) modes=corpus-palette extension=krv ;;
    importation) modes="corpus corpus-import" extension=bmp ;;
    images) modes="" extension=png ;;
  esac
  for mode in $modes; do "$build/tools/krova-gen" $mode "$graines"; done
  if [ $cible = images ]; then "$build/fuzz/graines_images" "$graines"; fi
  # Every input that once failed is a seed again.
  find "$racine/fuzz/regressions" -name "*.$extension" -exec cp {} "$graines/" \;

  echo "== fuzz_$cible : $secondes s, $processus processus (journal : $build/fuzz-$cible.log)"
  options=(-max_total_time="$secondes" -max_len=4096 -artifact_prefix="$artefacts/" -print_final_stats=1)
  if [ "$processus" -gt 1 ]; then options+=(-fork="$processus" -ignore_crashes=1); fi
  (cd "$artefacts" && "$build/fuzz/fuzz_$cible" "${options[@]}" "$corpus" "$graines") >"$build/fuzz-$cible.log" 2>&1 || true
  grep -E "^#[0-9]+|stat::number_of_executed_units" "$build/fuzz-$cible.log" | tail -n 1
  trouves=$(find "$artefacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  if [ -n "$trouves" ]; then
    echo "fuzz_$cible : entrées en échec :"
    echo "$trouves"
    echo "(les minimiser avec : $build/fuzz/fuzz_$cible -minimize_crash=1 -runs=10000 FICHIER, puis les ranger dans fuzz/regressions/)"
    echec=1
  fi
done
exit $echec
