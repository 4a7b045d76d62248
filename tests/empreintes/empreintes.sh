#!/usr/bin/env bash
# Every krova-lot operation on a corpus of images krova-gen makes (every
# depth and layout, a width with row padding and one with every channel
# value): the SHA-256 of each result against TABLE, the amd64 build's, so that
# every architecture is held to the same bytes.
#   empreintes.sh KROVA-GEN KROVA-LOT TABLE [--ecrire]
# --ecrire writes TABLE instead of comparing. $KROVA_EMULATEUR (as
# "qemu-s390x -L /usr/s390x-linux-gnu") runs the programs of a cross build.
set -euo pipefail
gen=$1 lot=$2 table=$3 mode=${4:-}
read -r -a emulateur <<< "${KROVA_EMULATEUR:-}"
dossier=$(mktemp -d "${TMPDIR:-/tmp}/krova-empreintes-XXXXXX")
trap 'rm -rf "$dossier"' EXIT

mkdir "$dossier/corpus" "$dossier/autres"
for format in 1 4 8 16 16-565 24 32 32-masques; do
  for taille in 61x7 256x3; do
    "${emulateur[@]}" "$gen" image "$format" "${taille%x*}" "${taille#*x}" "$dossier/corpus/$format-$taille.bmp"
  done
done
# Forms only the importer reads.
for format in rle8 v5-24; do
  "${emulateur[@]}" "$gen" image "$format" 61 7 "$dossier/autres/$format.bmp"
done

# One line of operations a run, every image of the corpus through it.
operations=(
  "horizontal"
  "vertical"
  "negatif"
  "pivoter-droite"
  "pivoter-gauche"
  "pivoter-180"
  "ajuster 30 -45 100"
  "ajuster -95 -99 -93"
  "ajuster 50 -50 25"
  "ajuster 100 -100 0"
  "griser 100"
  "griser 50"
  "griser 33"
  "griser 10"
  "griser 1"
  "24bits"
  "32bits"
  "32bits 7"
  "8bits"
  "8bits 17 sans-tramage"
  "8bits gris"
  "4bits"
  "4bits vga sans-tramage"
  "1bit"
  "1bit gris sans-tramage"
  "16bits 565"
  "16bits 555 sans-tramage"
  "griser 77 ajuster 13 0 -13 horizontal 32bits 9"
  "pivoter-droite 8bits 40 vertical"
)

resultat=$dossier/table
lancer() {  # a krova-lot run, whose summary is shown only when it fails
  "$@" > /dev/null 2> "$dossier/journal" || { cat "$dossier/journal" >&2; exit 1; }
}
empreintes() {  # OPERATIONS FOLDER: one line per file of FOLDER
  (cd "$2" && find . -type f -name '*.bmp' | LC_ALL=C sort | xargs sha256sum) | sed "s|^|$1 : |" >> "$resultat"
}
empreintes "krova-gen" "$dossier/corpus"
for operation in "${operations[@]}"; do
  rm -rf "$dossier/sortie"
  # shellcheck disable=SC2086 # the operation's words
  lancer "${emulateur[@]}" "$lot" "$dossier/corpus" $operation -d "$dossier/sortie"
  empreintes "$operation" "$dossier/sortie"
done
rm -rf "$dossier/sortie"
lancer "${emulateur[@]}" "$lot" importer "$dossier/autres" 24bits -d "$dossier/sortie"
empreintes "importer 24bits" "$dossier/sortie"
# Written in RLE.
rm -rf "$dossier/sortie"
lancer "${emulateur[@]}" "$lot" "$dossier/corpus" 8bits --rle -d "$dossier/sortie"
empreintes "8bits --rle" "$dossier/sortie"

if [ "$mode" = --ecrire ]; then
  cp "$resultat" "$table"
  echo "$(wc -l < "$table") empreintes écrites dans $table"
  exit 0
fi
if ! diff -u "$table" "$resultat"; then
  echo "des résultats diffèrent de ceux d'amd64 ($table)" >&2
  exit 1
fi
echo "$(wc -l < "$table") résultats identiques à ceux d'amd64"
