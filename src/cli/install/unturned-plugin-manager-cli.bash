# bash completion for unturned-plugin-manager-cli: commands, options, and the names the current
# settings give: server names (from "servers --json") and plugin ids (from "catalogue --json",
# which asks the plugin service, so at most a few seconds).

# The values of one string field of a JSON document the program printed, one per line.
_unturned_plugin_manager_cli_field() {
    local field=$1
    sed -e 's/},{/}\n{/g' | sed -n "s/.*\"$field\":\"\\([^\"]*\\)\".*/\\1/p"
}

# COMPREPLY: the lines of standard input that start with the word being completed, quoted.
_unturned_plugin_manager_cli_words() {
    local word
    local -a found
    mapfile -t found
    COMPREPLY=()
    for word in "${found[@]}"; do
        [[ -n "$word" && "$word" == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$word")")
    done
}

_unturned_plugin_manager_cli() {
    local cur prev words cword
    _init_completion || return
    local program=${words[0]}
    local commands="servers module key account game-dir catalogue membership plugins install uninstall reload plan apply"
    local command="" i positional=0
    local -a global=()
    for ((i = 1; i < cword; i++)); do
        if [[ -z "$command" ]]; then
            case "${words[i]}" in
                --config|--game-dir) global+=("${words[i]}" "${words[i + 1]}"); ((i++)) ;;
                -*) ;;
                *) command="${words[i]}" ;;
            esac
        else
            case "${words[i]}" in
                --jobs|--app-id|--like|--from-file) ((i++)) ;;
                -*) ;;
                *) ((positional++)) ;;
            esac
        fi
    done
    case "$prev" in
        --config) _filedir; return ;;
        --game-dir) _filedir -d; return ;;
        --from-file) _filedir; return ;;
        --jobs|--app-id) return ;;
    esac
    if [[ -z "$command" ]]; then
        COMPREPLY=($(compgen -W "--config --game-dir --json --help --version $commands" -- "$cur"))
        return
    fi
    if [[ "$cur" == -* ]]; then
        case "$command" in
            servers) COMPREPLY=($(compgen -W "--show-keys --help" -- "$cur")) ;;
            account) COMPREPLY=($(compgen -W "--app-id --help" -- "$cur")) ;;
            install|uninstall) COMPREPLY=($(compgen -W "--all-servers --jobs --help" -- "$cur")) ;;
            reload) COMPREPLY=($(compgen -W "--all-servers --jobs --print --help" -- "$cur")) ;;
            plan) COMPREPLY=($(compgen -W "--like --from-file --all-servers --jobs --help" -- "$cur")) ;;
            apply) COMPREPLY=($(compgen -W "--like --from-file --all-servers --jobs --yes --help" -- "$cur")) ;;
            *) COMPREPLY=($(compgen -W "--help" -- "$cur")) ;;
        esac
        return
    fi
    local names=""
    case "$command" in
        account) [[ $positional -eq 0 ]] && COMPREPLY=($(compgen -W "set" -- "$cur")); return ;;
        game-dir) _filedir -d; return ;;
        key|plugins) [[ $positional -eq 0 ]] && names=servers ;;
        install|uninstall|reload) if [[ $positional -eq 0 ]]; then names=plugins; else names=servers; fi ;;
        plan|apply) names=servers ;;
    esac
    # Read in this shell (not at the end of a pipe), so COMPREPLY stays set.
    case "$names" in
        servers) _unturned_plugin_manager_cli_words < <("$program" "${global[@]}" --json servers 2>/dev/null |
            _unturned_plugin_manager_cli_field name) ;;
        plugins) _unturned_plugin_manager_cli_words < <(timeout 5 "$program" "${global[@]}" --json catalogue 2>/dev/null |
            _unturned_plugin_manager_cli_field id) ;;
    esac
} && complete -F _unturned_plugin_manager_cli unturned-plugin-manager-cli
