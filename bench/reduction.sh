#!/bin/bash
# Palette quality and speed of krova-lot's reductions beside ImageMagick
# (convert -colors N, with and without -dither None) and pngquant (the
# libimagequant reference), at 256, 16 and 2 colours, on photographs of
# mate-backgrounds, drawings, a screenshot, a logo and a gradient.
# PSNR against the source without diffusion, and of both pictures blurred
# (Gaussian, sigma 1) with diffusion. Then 8000 x 6000 24-bit -> 8 bits:
# time and peak memory of each tool.
# Usage: bench/reduction.sh BUILD [FOLDER]  (needs imagemagick pngquant
# python3-pil python3-numpy mate-backgrounds: `make bench` installs them)
set -euo pipefail
build=$(realpath "${1:?usage: bench/reduction.sh BUILD [FOLDER]}")
travail=${2:-$(mktemp -d)}
ici=$(dirname "$(realpath "$0")")
LOT=$build/cli/krova-lot
CONVERT=/usr/bin/convert
PY=/usr/bin/python3
mkdir -p "$travail"
cd "$travail"

fonds=/usr/share/backgrounds/mate
images=()
for f in nature/Garden.jpg nature/LadyBird.jpg nature/Dune.jpg nature/YellowFlower.jpg nature/Storm.jpg \
         abstract/Flow.png desktop/Stripes.png; do
  [[ -f $fonds/$f ]] && images+=("$fonds/$f")
done
[[ -f $ici/../docs/krova.png ]] && images+=("$ici/../docs/krova.png")
[[ -f /usr/share/pixmaps/debian-logo.png ]] && images+=(/usr/share/pixmaps/debian-logo.png)
# A gradient made here: every red and green over a blue ramp.
$CONVERT -size 512x512 gradient:red-blue \( -size 512x512 gradient:lime-black -rotate 90 \) -compose screen \
  -composite degrade.png
images+=("$travail/degrade.png")

printf '%-22s %4s | %-13s %-13s %-13s | %-13s %-13s %-13s\n' image N "krova" "magick" "pngquant" \
  "krova+FS" "magick+FS" "pngquant+FS"
printf '%-22s %4s | %-13s %-13s %-13s | %-13s %-13s %-13s\n' "" "" "psnr" "psnr" "psnr" "psnr(flou)" \
  "psnr(flou)" "psnr(flou)"
for image in "${images[@]}"; do
  nom=$(basename "$image")
  # Everyone reduces the same 8-bit RGB picture, transparency put on white.
  $CONVERT "$image" -background white -alpha remove -alpha off -depth 8 "PNG24:src.png"
  for n in 256 16 2; do
    $LOT importer src.png 8bits $n sans-tramage -o k0.bmp
    $LOT importer src.png 8bits $n -o k1.bmp
    $CONVERT src.png -dither None -colors $n m0.png
    $CONVERT src.png -colors $n m1.png
    pngquant --force --nofs --output q0.png $n src.png 2>/dev/null || cp src.png q0.png
    pngquant --force --output q1.png $n src.png 2>/dev/null || cp src.png q1.png
    r=()
    for f in k0.bmp m0.png q0.png k1.bmp m1.png q1.png; do r+=("$($PY "$ici/qualite_reduction.py" src.png $f)"); done
    printf '%-22s %4s | %-13s %-13s %-13s | %-13s %-13s %-13s\n' "$nom" $n "${r[0]% *}" "${r[1]% *}" "${r[2]% *}" \
      "${r[3]#* }" "${r[4]#* }" "${r[5]#* }"
  done
done

echo
echo "8000 x 6000 24-bit -> 8 bits (seconds, peak MiB):"
$CONVERT "${images[0]}" -resize 8000x6000! -depth 8 "PNG24:grand.png"
$LOT importer grand.png -o grand.bmp
mesure() {
  local nom=$1; shift
  /usr/bin/time -f "%e %M" -o t.txt "$@" >/dev/null 2>&1 || true
  read -r s k <t.txt
  printf '  %-28s %6s s %6d MiB\n' "$nom" "$s" $((k / 1024))
}
mesure "krova-lot (bmp in)" "$LOT" grand.bmp 8bits -o r.bmp
mesure "krova-lot sans-tramage" "$LOT" grand.bmp 8bits sans-tramage -o r.bmp
mesure "krova-lot (png in)" "$LOT" importer grand.png 8bits -o r.bmp
mesure "krova-lot copy (read+write)" "$LOT" grand.bmp -o r.bmp
mesure "pngquant" pngquant --force --output q.png 256 grand.png
mesure "pngquant --nofs" pngquant --force --nofs --output q.png 256 grand.png
mesure "convert -colors 256" $CONVERT grand.bmp -colors 256 BMP3:m.bmp
mesure "convert -dither None" $CONVERT grand.bmp -dither None -colors 256 BMP3:m.bmp
