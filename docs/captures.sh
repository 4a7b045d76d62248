#!/bin/bash
# Re-makes the README's screenshots under Xvfb and openbox (title bars
# included): docs/krova.png, docs/ajuste.png, docs/griser.png, docs/reduire.png and
# docs/krova-echelle2.png at QT_SCALE_FACTOR=2.
# Needs: xvfb openbox xdotool imagemagick (apt-get install), a build in build/.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
krova=$racine/build/ui/krova
# A short path for the caption, in a fresh folder removed at the end.
dossier=$(mktemp -d /tmp/krova.XXXXXX)
trap 'rm -rf "$dossier"' EXIT
echantillon=$dossier/exemple-24bits.bmp
cp "$racine/build/share/krova/echantillons/exemple-24bits.bmp" "$echantillon"
ecran=:$((90 + RANDOM % 9))
Xvfb "$ecran" -screen 0 1280x800x24 -nolisten tcp & xvfb=$!
sleep 1
DISPLAY=$ecran openbox & wm=$!
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$dossier"' EXIT
export DISPLAY=$ecran
sleep 1

attendre() {  # a window whose whole name is $1
  for _ in $(seq 100); do
    local w
    w=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
    if [ -n "$w" ]; then echo "$w"; return; fi
    sleep 0.1
  done
  echo "fenêtre « $1 » introuvable" >&2
  exit 1
}
capturer() {  # window $1 with its frame into $2
  sleep 0.7
  import -frame -window "$1" "$2"
}

lancer() {  # krova on the sample, scale $1; prints its pid and window
  QT_SCALE_FACTOR=$1 "$krova" "$echantillon" 2>/dev/null &
  local pid=$!
  local w
  w=$(attendre "$echantillon")
  xdotool windowactivate --sync "$w"
  echo "$pid $w"
}

read -r pid w < <(lancer 1)
capturer "$w" "$racine/docs/krova.png"
xdotool key alt+c; sleep 0.3; xdotool key t; sleep 0.3; xdotool key a
d=$(attendre "Ajuster Rouge Vert Bleu")
capturer "$d" "$racine/docs/ajuste.png"
xdotool key Escape; sleep 0.5
xdotool windowactivate --sync "$w"
xdotool key alt+c; sleep 0.3; xdotool key t; sleep 0.3; xdotool key g
d=$(attendre "Griser \(Grayscale\)")
capturer "$d" "$racine/docs/griser.png"
xdotool key Escape; sleep 0.5
xdotool windowactivate --sync "$w"
xdotool key alt+c; sleep 0.3; xdotool key c; sleep 0.3; xdotool key 4
d=$(attendre "Convertir en 4 bits par Pixel")
capturer "$d" "$racine/docs/reduire.png"
xdotool key Escape; sleep 0.5
kill "$pid"

read -r pid w < <(lancer 2)
capturer "$w" "$racine/docs/krova-echelle2.png"
kill "$pid"
