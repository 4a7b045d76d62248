#!/bin/bash
# A folder of 200 photographs (those of mate-backgrounds at 1280 x 800, in
# turn) reduced to 256 colours on every core: krova-lot's folder mode beside
# `parallel` running pngquant and ImageMagick's convert, with and without
# diffusion. Wall time of each, one after the other.
# Usage: bench/reduction_dossier.sh BUILD [FOLDER]
set -euo pipefail
build=$(realpath "${1:?usage: bench/reduction_dossier.sh BUILD [FOLDER]}")
travail=${2:-$(mktemp -d)}
LOT=$build/cli/krova-lot
CONVERT=/usr/bin/convert
coeurs=$(nproc)
mkdir -p "$travail/png" "$travail/bmp"
cd "$travail"
sources=(/usr/share/backgrounds/mate/nature/*.jpg)
for k in $(seq 0 199); do
  f=png/p$k.png
  [[ -f $f ]] || $CONVERT "${sources[$((k % ${#sources[@]}))]}" -resize 1280x800 -depth 8 "PNG24:$f"
  [[ -f bmp/p$k.bmp ]] || "$LOT" importer "$f" -o bmp/p$k.bmp
done
temps() {
  local nom=$1; shift
  rm -rf sortie && mkdir sortie
  /usr/bin/time -f "%e" -o t.txt "$@" >/dev/null 2>&1 || echo "  ($nom a échoué)"
  printf '  %-36s %7s s\n' "$nom" "$(cat t.txt)"
}
echo "200 photos 1280 x 800 -> 256 colours, $coeurs cores:"
temps "krova-lot bmp/ 8bits" "$LOT" bmp/ 8bits -d sortie -j "$coeurs"
temps "krova-lot bmp/ 8bits sans-tramage" "$LOT" bmp/ 8bits sans-tramage -d sortie -j "$coeurs"
temps "krova-lot importer png/ ... 8bits" sh -c "'$LOT' importer png/*.png 8bits -d sortie -j $coeurs"
temps "parallel pngquant" parallel -j "$coeurs" pngquant --force --output sortie/{/.}.png 256 {} ::: png/*.png
temps "parallel pngquant --nofs" parallel -j "$coeurs" pngquant --force --nofs --output sortie/{/.}.png 256 {} ::: png/*.png
temps "parallel convert -colors 256" parallel -j "$coeurs" $CONVERT {} -colors 256 BMP3:sortie/{/.}.bmp ::: bmp/*.bmp
temps "parallel convert -dither None" parallel -j "$coeurs" $CONVERT {} -dither None -colors 256 BMP3:sortie/{/.}.bmp ::: bmp/*.bmp
