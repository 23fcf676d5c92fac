# bash completion for unturned-plugin-manager-cli
_unturned_plugin_manager_cli() {
    local cur prev words cword
    _init_completion || return
    local commands="servers module key account game-dir catalogue membership plugins install uninstall reload plan apply"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            --config|--game-dir) ((i++)) ;;
            -*) ;;
            *) command="${words[i]}"; break ;;
        esac
    done
    case "$prev" in
        --config) _filedir; return ;;
        --game-dir) _filedir -d; return ;;
        --from-file) _filedir; return ;;
        --jobs|--app-id) return ;;
    esac
    if [[ -z "$command" ]]; then
        COMPREPLY=($(compgen -W "--config --game-dir --json --help $commands" -- "$cur"))
        return
    fi
    case "$command" in
        servers) COMPREPLY=($(compgen -W "--show-keys --help" -- "$cur")) ;;
        account) COMPREPLY=($(compgen -W "set --app-id --help" -- "$cur")) ;;
        game-dir) _filedir -d ;;
        install|uninstall) COMPREPLY=($(compgen -W "--all-servers --jobs --help" -- "$cur")) ;;
        reload) COMPREPLY=($(compgen -W "--all-servers --jobs --print --help" -- "$cur")) ;;
        plan) COMPREPLY=($(compgen -W "--like --from-file --all-servers --jobs --help" -- "$cur")) ;;
        apply) COMPREPLY=($(compgen -W "--like --from-file --all-servers --jobs --yes --help" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -W "--help" -- "$cur")) ;;
    esac
} && complete -F _unturned_plugin_manager_cli unturned-plugin-manager-cli
