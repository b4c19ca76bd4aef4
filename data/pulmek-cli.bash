# bash completion for pulmek-cli
_pulmek_cli()
{
    local cur prev
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"
    case "$prev" in
    --settings|--header|--footer|--folder-header|--folder-footer|--url-data|-o|--output)
        COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    --base)
        # A folder, or a bookmarks file.
        COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    --date)
        COMPREPLY=($(compgen -W "$(date +%F)" -- "$cur"))
        return ;;
    --line-break)
        COMPREPLY=($(compgen -W "crlf lf" -- "$cur"))
        return ;;
    --scheme)
        # The schemes of the settings file named before, one a line (names may hold blanks).
        local IFS=$'\n' i
        local -a settings=()
        for ((i = 1; i < COMP_CWORD - 1; i++)); do
            case "${COMP_WORDS[i]}" in
            --settings) settings=(--settings "${COMP_WORDS[i+1]}") ;;
            --no-settings) return ;;
            esac
        done
        COMPREPLY=($(compgen -W "$(pulmek-cli "${settings[@]}" --list-schemes 2>/dev/null | cut -c3-)" \
            -- "$cur"))
        return ;;
    esac
    COMPREPLY=($(compgen -W "--settings --no-settings --scheme --list-schemes --list-sources --base --encode
        --no-encode --line-break --date --header --footer --folder-header --folder-footer --url-data -o --output --watch
        --help --version" -- "$cur"))
}
complete -o filenames -F _pulmek_cli pulmek-cli
