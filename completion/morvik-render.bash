# bash completion for morvik-render: its options, the values of the options that take a word,
# and for -o the directories and the files of the formats it writes.
_morvik_render() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=
    ((COMP_CWORD > 0)) && previous=${COMP_WORDS[COMP_CWORD - 1]}
    # "--map=li": bash splits the word at the "=".
    if [[ $current == = ]]; then
        current=
    elif [[ $previous == = ]] && ((COMP_CWORD > 1)); then
        previous=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()
    local name
    case $previous in
        --type)
            mapfile -t COMPREPLY < <(compgen -W '0 1 2 3 4' -- "$current")
            return
            ;;
        --map)
            mapfile -t COMPREPLY < <(compgen -W 'gamma linear' -- "$current")
            return
            ;;
        --palette)
            # the built-in palettes, then the GIMP palette files and the directories
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -W 'gamma linear cubehelix fire ice' -- "$current")
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$current")
            while IFS= read -r name; do
                [[ -d $name ]] && continue
                [[ ${name,,} == *.gpl ]] && COMPREPLY+=("$name")
            done < <(compgen -f -- "$current")
            return
            ;;
        --size)
            # the classic surface and common screen sizes; any WxH from 16 to 8192 is taken
            mapfile -t COMPREPLY < <(compgen -W '320x200 1920x1080 2560x1440 3840x2160' -- "$current")
            return
            ;;
        --spacing)
            mapfile -t COMPREPLY < <(compgen -W 'linear log' -- "$current")
            return
            ;;
        --tone)
            mapfile -t COMPREPLY < <(compgen -W 'classic equalize stretch' -- "$current")
            return
            ;;
        --generator)
            mapfile -t COMPREPLY < <(compgen -W 'classic long' -- "$current")
            return
            ;;
        -o | --output)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$current")
            while IFS= read -r name; do
                [[ -d $name ]] && continue
                case ${name,,} in
                    *.tga | *.png | *.raw | *.gif | *.mp4 | *.webm | *.mkv) COMPREPLY+=("$name") ;;
                esac
            done < <(compgen -f -- "$current")
            return
            ;;
        --from | --info)
            # the PNG and GIF files that carry a recipe, and the directories
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$current")
            while IFS= read -r name; do
                [[ -d $name ]] && continue
                case ${name,,} in
                    *.png | *.gif) COMPREPLY+=("$name") ;;
                esac
            done < <(compgen -f -- "$current")
            return
            ;;
        --batch | --show)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$current")
            return
            ;;
        --vary)
            mapfile -t COMPREPLY < <(compgen -W 'start start= x= y= xy= type= palette=' -- "$current")
            compopt -o nospace 2>/dev/null
            return
            ;;
        --x | --y | --start | --steps | --frames | --fps | --hold | --scale | --sheet | --cell-scale | --cell | \
            -j | --jobs | --cycle)
            return  # a number: nothing to offer
            ;;
    esac
    if [[ $current == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--type --x --y --map --palette --size --start --generator --tone --steps -o
            --output --raw --scale --frames --spacing --fps --hold --cycle --from --info --stats --quiet -h --help
            --version --sheet --vary --cell-scale --cell -j --jobs --batch --show' -- "$current")
    fi
}
complete -F _morvik_render morvik-render
