# bash completion for krova-lot. Copyright (c) 2026 the KRova authors, MIT licence.
# Stands on bash alone (no helper of the bash-completion package), so that it
# also works sourced by hand.

# Adds the words `compgen "$@"` gives for the current word, one a line.
_krova_lot_ajouter() {
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen "$@" -- "$cur")
}

# Folders, and files whose name ends in ".$1" (a glob such as '[bB][mM][pP]').
_krova_lot_fichiers() {
    compopt -o filenames 2>/dev/null
    _krova_lot_ajouter -d
    _krova_lot_ajouter -f -X "!*.$1"
}

_krova_lot() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local avant2=${COMP_WORDS[COMP_CWORD-2]:-} avant3=${COMP_WORDS[COMP_CWORD-3]:-}
    local operations="horizontal vertical negatif pivoter-droite pivoter-gauche pivoter-180 ajuster griser 24bits 32bits charger-palette
        enregistrer-palette infos rendu palette"
    local options="-o -d --sur-place -j --sync --liste -0 --base -L --json --tranche --help -h --aide --version --"
    COMPREPLY=()

    # The words an option or an operation takes: names, or numbers (nothing offered).
    case $prev in
        -o) _krova_lot_fichiers '[bB][mM][pP]'; _krova_lot_ajouter -W "-"; return ;;
        -d|--base) compopt -o filenames 2>/dev/null; _krova_lot_ajouter -d; return ;;
        --liste) compopt -o filenames 2>/dev/null; _krova_lot_ajouter -f; _krova_lot_ajouter -W "-"; return ;;
        -j|--tranche|ajuster|griser|rendu|palette) return ;;
        charger-palette|enregistrer-palette) _krova_lot_fichiers '[kK][rR][vV]'; return ;;
    esac
    case $avant2 in ajuster|rendu|palette) return ;; esac
    case $avant3 in
        ajuster) return ;;
        rendu|palette) _krova_lot_fichiers '[pP][nN][gG]'; return ;;
    esac

    # Inputs come before the first operation, and anywhere after "--".
    local i mot entrees=1 fin_options=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        mot=${COMP_WORDS[i]}
        if [[ $mot == -- ]]; then
            fin_options=1
        elif ((!fin_options)) && [[ " ${operations//$'\n'/ } " == *" $mot "* ]]; then
            entrees=0
        fi
    done
    if [[ $cur == -* ]] && ((!fin_options)); then
        _krova_lot_ajouter -W "$options"
        return
    fi
    _krova_lot_ajouter -W "$operations"
    ((COMP_CWORD == 1)) && _krova_lot_ajouter -W "importer"
    ((entrees)) && _krova_lot_fichiers '[bB][mM][pP]'
}
complete -F _krova_lot krova-lot
