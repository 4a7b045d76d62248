#!/bin/bash
# Installs the build into a DESTDIR and checks what a package would carry: the
# file list and its modes (made under umask 077: folders 0755, files 0644 or
# 0755 all the same), no path of the build machine in any file, the manual pages, the
# desktop entry, the metainfo, the bash completion, and krova-lot run from
# where it lands and from a moved copy. A check whose tool is absent is skipped
# with a line saying so.
# Usage: installation.sh BUILD SOURCE PREFIX EXPECTED-LIST sans-chemins|chemins-des-sanitizers
set -euo pipefail
construction=$(realpath "$1") source=$(realpath "$2") prefixe=$3 attendus=$(realpath "$4") chemins=$5
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
echecs=0
echec() { echo "ÉCHEC : $*" >&2; echecs=$((echecs + 1)); }
ignore() { echo "ignoré : $*"; }
a() { command -v "$1" >/dev/null; }

(umask 077 && DESTDIR=$temp/dest cmake --install "$construction" >/dev/null)
racine=$temp/dest$prefixe
chemin() { grep -m1 -- "$1" "$attendus"; }  # an installed file, relative to the prefix

# Exactly the expected files.
(cd "$racine" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort >"$temp/installes"
LC_ALL=C sort "$attendus" >"$temp/attendus"
diff -u "$temp/attendus" "$temp/installes" || echec "les fichiers installés ne sont pas ceux de $attendus"

# Every user may read what was installed, whatever the installer's umask.
modes=$(cd "$racine" && find . \( -type d ! -perm 0755 \) -o \( -type f ! -perm 0644 ! -perm 0755 \) -printf '%m %p\n')
[ -z "$modes" ] || echec "modes installés sous umask 077 : $modes"

# No path of the build machine.
if [ "$chemins" = sans-chemins ]; then
  for dossier in "$construction" "$source"; do
    if grep -rlF -- "$dossier" "$racine"; then echec "ces fichiers contiennent $dossier"; fi
  done
else
  ignore "chemins de la machine : les programmes des sanitizers gardent ceux des sources"
fi

# The manual pages render without a warning.
while read -r page; do
  if a man; then
    LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l "$racine/$page" >/dev/null 2>"$temp/man" || echec "man -l $page"
    if [ -s "$temp/man" ]; then cat "$temp/man" >&2; echec "man -l $page : avertissements"; fi
  else
    ignore "man absent, $page non rendue"
  fi
  if a mandoc; then
    mandoc -T lint "$racine/$page" || echec "mandoc -T lint $page"
  else
    ignore "mandoc absent, $page non vérifiée par mandoc"
  fi
done < <(grep '/man1/' "$attendus")

# The desktop entry and the metainfo pass their validators with nothing to say.
if a desktop-file-validate; then
  # Its hints too: they are how it asks for a missing category.
  desktop-file-validate "$racine/$(chemin /applications/)" >"$temp/bureau" 2>&1 || echec "desktop-file-validate"
  if [ -s "$temp/bureau" ]; then cat "$temp/bureau" >&2; echec "desktop-file-validate : remarques"; fi
else
  ignore "desktop-file-validate absent (desktop-file-utils)"
fi
if a appstreamcli; then
  metainfo=$racine/$(chemin /metainfo/)
  if ! appstreamcli validate --pedantic --no-net "$metainfo" >"$temp/appstream" ||
     grep -q '^[EW]:' "$temp/appstream"; then
    cat "$temp/appstream" >&2
    echec "appstreamcli validate $metainfo"
  fi
else
  ignore "appstreamcli absent (appstream)"
fi

# The completion offers operations and, after the operations that take one,
# the names of their kind.
mkdir "$temp/noms" && touch "$temp/noms/a.bmp" "$temp/noms/B.BMP" "$temp/noms/c.krv" "$temp/noms/d.png"
completer() {  # the completions of the words given, the last one being completed
  (cd "$temp/noms" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
     _krova_lot; printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' _ \
     "$racine/$(chemin /bash-completion/)" krova-lot "$@")
}
[ "$(completer a.bmp ren)" = "rendu " ] || echec "complétion de « ren » : $(completer a.bmp ren)"
[ "$(completer a.bmp charger-palette "")" = "c.krv " ] || echec "complétion après charger-palette"
[ "$(completer a.bmp rendu 8 8 "")" = "d.png " ] || echec "complétion après rendu L H"
[ "$(completer a.bmp -o "")" = "- B.BMP a.bmp " ] || echec "complétion après -o : $(completer a.bmp -o "")"

# krova-lot runs where it is installed and from a moved copy, finding its
# drawing module from its own folder; both programs give the project's version.
lot=$(chemin '/krova-lot$')
editeur=$(chemin '/krova$')
echantillon=$(chemin '/exemple-8bits.bmp$')
for lieu in "$racine" "$temp/ailleurs"; do
  [ "$lieu" = "$racine" ] || mv "$racine" "$lieu"
  "$lieu/$lot" --aide >/dev/null || echec "$lieu/$lot --aide"
  for programme in "$lot" "$editeur"; do
    version=$("$lieu/$programme" --version) || echec "$lieu/$programme --version"
    [[ "$version" == *" $KROVA_VERSION" ]] || echec "$programme --version : « $version »"
  done
  rm -f "$temp/rendu.png"
  "$lieu/$lot" "$lieu/$echantillon" rendu 8 8 "$temp/rendu.png" || echec "$lieu/$lot rendu"
  [ -s "$temp/rendu.png" ] || echec "rien n'a été dessiné depuis $lieu"
done

exit $((echecs > 0))
