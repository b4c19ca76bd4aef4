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
        COMPREPLY=($(compgen -d -- "$cur"))
        return ;;
    --date)
        COMPREPLY=($(compgen -W "$(date +%F)" -- "$cur"))
        return ;;
    --scheme)
        local IFS=$'\n' settings="" i
        for ((i = 1; i < COMP_CWORD; i++)); do
            [ "${COMP_WORDS[i]}" = --settings ] && settings="${COMP_WORDS[i+1]}"
        done
        COMPREPLY=($(compgen -W "$(pulmek-cli ${settings:+--settings "$settings"} --list-schemes 2>/dev/null |
            cut -c3-)" -- "$cur"))
        return ;;
    esac
    COMPREPLY=($(compgen -W "--settings --no-settings --scheme --list-schemes --base --encode --no-encode
        --date --header --footer --folder-header --folder-footer --url-data -o --output --help --version" \
        -- "$cur"))
}
complete -o filenames -F _pulmek_cli pulmek-cli
