#!/usr/bin/env bash
# shell_completions.sh SOURCE_DIR
#
# The zsh and fish completions of tonvale-cli offer what the bash one offers
# at each place of a command line: the commands, each command's options, the
# output formats, and files, folders or cue sheets where those are taken.
# The bash completion runs with small stand-ins for bash-completion's
# _init_completion and _filedir; zsh (through zpty, its own completion system
# listing on a Tab) and fish (complete -C) run their own machinery. A shell
# that is not installed is left out and said; with neither, the test is
# skipped (exit 77).
set -euo pipefail
completions=$1/res/completion

shells=()
command -v zsh >/dev/null && shells+=(zsh)
command -v fish >/dev/null && shells+=(fish)
if [[ ${#shells[@]} -eq 0 ]]; then
    echo "neither zsh nor fish is installed: nothing to compare the bash completion with"
    exit 77
fi
for missing in zsh fish; do
    command -v "$missing" >/dev/null || echo "$missing is not installed: its completion is not checked"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The folder the completions list files from (no two names share a first
# letter, so that zsh lists them instead of inserting a common start).
mkdir -p "$tmp/box/live" "$tmp/box/rips"
touch "$tmp/box/a.cue" "$tmp/box/b.mp3"
cd "$tmp/box"

# Command lines as typed; each is completed at its end. Each place offers at
# least two things, so that zsh lists them rather than inserting one.
lines=(
    'tonvale-cli '
    'tonvale-cli -'
    'tonvale-cli cut --'
    'tonvale-cli merge --'
    'tonvale-cli play --'
    'tonvale-cli split --'
    'tonvale-cli split b.mp3 --'
    'tonvale-cli cut --format '
    'tonvale-cli merge --format '
    'tonvale-cli split -f '
    'tonvale-cli cut --overwrite '
    'tonvale-cli probe --'
    'tonvale-cli probe --format '
    'tonvale-cli probe '
    'tonvale-cli merge a.cue '
    'tonvale-cli cut --out '
    'tonvale-cli split --cue '
    'tonvale-cli split --cue a'
)

# Each shell prints "<Q>LINE" and then what it offers there, one a line.
bash_offers() {
    local line
    for line in "${lines[@]}"; do
        echo "<Q>$line"
        bash --norc --noprofile -c '
            _init_completion() {
                cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
                words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
            }
            # As bash-completion'"'"'s: folders only, files with an extension
            # and folders, or everything.
            _filedir() {
                if [[ ${1:-} == -d ]]; then
                    COMPREPLY=($(compgen -d -- "$cur"))
                elif [[ -n ${1:-} ]]; then
                    COMPREPLY=($(compgen -f -X "!*.$1" -- "$cur") $(compgen -d -- "$cur"))
                else
                    COMPREPLY=($(compgen -f -- "$cur"))
                fi
            }
            complete() { :; }
            source "$1"
            read -r -a COMP_WORDS <<<"$2"
            [[ $2 == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            _tonvale_cli
            printf "%s\n" "${COMPREPLY[@]}"
        ' bash "$completions/tonvale-cli" "$line"
    done
}

fish_offers() {
    fish --no-config -c '
        source $argv[1]
        for line in $argv[2..]
            echo "<Q>$line"
            complete -C"$line" | string replace -r "\t.*" ""
        end
    ' "$completions/tonvale-cli.fish" "${lines[@]}"
}

# zsh lists the matches on a Tab (autolist); the list is read from the
# terminal, between the line as typed and the prompt drawn again under it.
zsh_offers() {
    cat >"$tmp/zsh-offers" <<'EOF'
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PS1='<P>'; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "setopt autolist nolistambiguous; unsetopt automenu; zstyle ':completion:*' list-prompt ''"
zpty -w z "zstyle ':completion:*' list-separator '<->'; LISTMAX=0; print -r -- \$((1000))"
zpty -r -m z out '*1000*'
integer n=1000
for line in ${@[2,-1]}; do
    (( n++ ))
    zpty -w -n z "$line"$'\t'
    zpty -w z $'\C-u'"print -r -- \$(($n))"
    out=
    zpty -r -m z out "*$n*"
    print -r -- "<Q>$line"
    print -rn -- "$out" | TYPED=$line perl -0777 -ne '
        s/\e\[\?2004[hl]//g; 1 while s/[^\x08]\x08//; s/[\r\a]//g;
        s/\e\[\d*A/\x01/g; s/\e\[[0-9;]*[a-zA-Z]//g;
        my $at = index($_, "<P>$ENV{TYPED}"); exit 1 if $at < 0;
        $_ = substr($_, $at + length("<P>$ENV{TYPED}"));
        s/\x01.*//s;
        for my $row (split /\n/) { $row =~ s/<->.*//; print "$_\n" for split " ", $row; }
    '
done
zpty -d z
EOF
    zsh -f "$tmp/zsh-offers" "$completions" "${lines[@]}"
}

# Splits "<Q>LINE" blocks into one sorted file per line, folders without
# their trailing slash.
split_offers() {
    local shell=$1 entry file=
    mkdir -p "$tmp/$shell"
    while IFS= read -r entry; do
        if [[ $entry == "<Q>"* ]]; then
            file=$tmp/$shell/$(printf '%s' "${entry#<Q>}" | od -An -tx1 | tr -d ' \n')
            : >"$file"
        elif [[ -n $entry && -n $file ]]; then
            printf '%s\n' "${entry%/}" >>"$file"
        fi
    done
    for file in "$tmp/$shell"/*; do LC_ALL=C sort -u -o "$file" "$file"; done
}

bash_offers | split_offers bash
for shell in "${shells[@]}"; do "${shell}_offers" | split_offers "$shell"; done

failed=0
for line in "${lines[@]}"; do
    key=$(printf '%s' "$line" | od -An -tx1 | tr -d ' \n')
    expected=$tmp/bash/$key
    if [[ ! -s $expected ]]; then
        echo "FAIL: bash offers nothing after '$line'"
        failed=1
        continue
    fi
    for shell in "${shells[@]}"; do
        got=$tmp/$shell/$key
        [[ -f $got ]] || : >"$got"
        if ! cmp -s "$expected" "$got"; then
            echo "FAIL: after '$line' $shell offers other things than bash (< bash, > $shell):"
            diff "$expected" "$got" || true
            failed=1
        fi
    done
done
# Where the shells agree, what bash offers is also checked once: --cue
# takes "auto" beside the sheets.
key=$(printf '%s' 'tonvale-cli split --cue a' | od -An -tx1 | tr -d ' \n')
if [[ "$(cat "$tmp/bash/$key")" != $'a.cue\nauto' ]]; then
    echo "FAIL: after 'tonvale-cli split --cue a' bash offers:" $(cat "$tmp/bash/$key")
    failed=1
fi
[[ $failed == 0 ]] || exit 1
echo "bash, ${shells[*]}: the same offers at ${#lines[@]} places"
