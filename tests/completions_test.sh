#!/usr/bin/env bash
# The shell completions talmo made at build time, loaded by their shell and
# asked what they offer: the commands, a command's options, the words of an
# option that takes fixed words, and paths (in a folder holding a.msg,
# rules.toml and spool/). Each case is a command line up to the cursor and
# the words offered, sorted; a line ending in a blank completes an empty
# word. bash is driven through its completion function (COMP_WORDS,
# COMP_CWORD, COMPREPLY; its words as bash splits them, "=" alone); zsh
# through a real completion in a pseudo-terminal; fish through complete -C.
# Usage: completions_test.sh bash|zsh|fish SCRIPT
# Exits 77 (skipped) where that shell is not installed.
set -uo pipefail
shell=$1 script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
if ! command -v "$shell" >/dev/null; then
  echo "$shell is not installed: its completions are not tested"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/spool" && touch "$work/a.msg" "$work/rules.toml"
cd "$work" || exit 1

commands="body check diff fields info list make parse stats write"
# name|command line|words offered (bash)
bash_cases=(
  "commands|talmo |$commands"
  "command_by_prefix|talmo s|stats"
  "program_options|talmo --|--color --help --help-all --max-bytes --max-memory --plugin --version"
  "program_choice|talmo --color |always auto never"
  "command_options|talmo body -|--help --output -h -o"
  "option_by_prefix|talmo fields --o|--occurrence"
  "choice_words|talmo fields --occurrence |all first last"
  "choice_after_equals|talmo fields --occurrence = l|last"
  "after_program_option|talmo --plugin x.lil fields --occurrence a|all"
  "path_option|talmo write a.msg -o |a.msg rules.toml spool"
  "program_path_option|talmo --plugin |a.msg rules.toml spool"
  "positional|talmo parse s|spool"
  "text_option|talmo list --where |"
  "no_positionals|talmo info |"
  "hidden_option|talmo --com|"
)
# name|command line|words offered (zsh)
zsh_cases=(
  "commands|talmo |$commands"
  "command_options|talmo body -|--help --output -h -o"
  "choice_words|talmo fields --occurrence |all first last"
  "path_option|talmo write a.msg -o |a.msg rules.toml spool"
  "positional|talmo parse s|spool"
)
# name|command line|words offered (fish)
fish_cases=(
  "commands|talmo |$commands"
  "command_options|talmo body -|--help --output -h -o"
  "choice_words|talmo fields --occurrence |all first last"
  "path_option|talmo write a.msg -o |a.msg rules.toml spool/"
  "positional|talmo parse s|spool/"
  "text_option|talmo list --where |"
  "no_positionals|talmo info |"
)

# offered LINE: the words the shell offers there, one a line.
case $shell in
  bash)
    cases=("${bash_cases[@]}")
    offered() {
      local -a words
      read -ra words <<<"$1"
      [[ $1 == *" " ]] && words+=("")
      bash --norc --noprofile -c 'source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _talmo
        printf "%s\n" "${COMPREPLY[@]}"' bash "$script" "${words[@]}"
    }
    # Which function completes talmo.
    registered=$(bash --norc --noprofile -c 'source "$1"; complete -p talmo' bash "$script")
    expected_registered="complete -F _talmo talmo"
    ;;
  zsh)
    cases=("${zsh_cases[@]}")
    offered() {
      rm -f "$work/offered"
      TERM=xterm zsh -f -c "$(cat <<'EOF'
        zmodload zsh/zpty || exit 2
        folder=$1 into=$2
        zpty z zsh -f -i
        # Each word a completion adds is written down, then added.
        zpty -w z "PROMPT=; fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
        zpty -w z "bindkey -e; unsetopt autolist; bindkey '^I' complete-word"
        zpty -w z "compadd() { if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\\ * ]]; then
          builtin compadd \"\$@\"; return; fi; local -a hits
          builtin compadd -O hits \"\$@\"; print -rl -- \$hits >>${(q)into}
          builtin compadd \"\$@\"; }"
        zpty -w -n z "$3"$'\t'
        zpty -w z $'\C-u'"print -r -- '<done>' >>${(q)into}"
        for i in {1..100}; do
          while zpty -r -t z junk; do :; done
          [[ -f $into ]] && grep -q '^<done>$' $into && break
          sleep 0.1
        done
        zpty -d z
EOF
)" zsh "$(dirname "$script")" "$work/offered" "$1"
      grep -v '^<done>$' "$work/offered" | grep -v '^$'
    }
    registered=$(zsh -f -c 'fpath=($1 $fpath); autoload -Uz compinit; compinit -u -D
      print -r -- $_comps[talmo]' zsh "$(dirname "$script")")
    expected_registered=_talmo
    ;;
  fish)
    cases=("${fish_cases[@]}")
    offered() {
      # shellcheck disable=SC2016 # fish's own variables
      HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
        fish -c 'source $argv[1]; complete -C $argv[2]' "$script" "$1" | cut -f1
    }
    ;;
  *)
    echo "no cases for the shell $shell"
    exit 1
    ;;
esac

passed=0 failed=0
# check NAME ACTUAL EXPECTED
check() {
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s %s:\n  expected: %s\n  got:      %s\n' "$shell" "$1" "$3" "$2"
  fi
}
if [ "$shell" != fish ]; then check registered "$registered" "$expected_registered"; fi
for c in "${cases[@]}"; do
  IFS='|' read -r name line expected <<<"$c"
  check "$name" "$(offered "$line" | LC_ALL=C sort -u | paste -sd ' ')" "$expected"
done
echo "$shell completions: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
