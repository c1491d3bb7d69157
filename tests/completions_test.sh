#!/usr/bin/env bash
# The shell completions talmo made at build time, loaded by their shell and
# asked what they offer: the commands, a command's options, the words of an
# option that takes fixed words, and paths (in a folder holding a.msg,
# rules.toml and spool/). Each case is a command line up to the cursor and
# the words offered, sorted; a line ending in a blank completes an empty
# word. bash is driven through its completion function (COMP_WORDS,
# COMP_CWORD, COMPREPLY; its words as bash splits them, "=" alone); zsh
# through a tab typed in an interactive zsh in a pseudo-terminal, the script
# found in fpath by compinit; fish through complete -C, the script found by
# fish in a vendor_completions.d folder.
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
# The folder paths are completed in holds only these: what the test and the
# shells write for themselves goes beside it, in $work.
folder=$work/folder
mkdir -p "$folder/spool" && touch "$folder/a.msg" "$folder/rules.toml"
cd "$folder" || exit 1

commands="body check diff fields info list make parse stats write"
# name|command line|words offered (bash)
bash_cases=(
  "commands|talmo |$commands"
  "command_by_prefix|talmo s|stats"
  "program_options|talmo --|--color --help --help-all --max-bytes --max-memory --plugin --version"
  "program_choice|talmo --color |always auto never"
  "command_options|talmo body -|--color --help --max-bytes --max-memory --output --plugin -h -o"
  "program_choice_after_command|talmo parse --color |always auto never"
  "option_by_prefix|talmo fields --o|--occurrence"
  "choice_words|talmo fields --occurrence |all first last"
  "choice_after_equals|talmo fields --occurrence = l|last"
  "after_program_option|talmo --plugin x.lil fields --occurrence a|all"
  "command_after_program_option|talmo --plugin x.lil |$commands"
  "command_after_program_values|talmo --max-bytes 5 --max-memory 6 --color never |$commands"
  "path_option|talmo write a.msg -o |a.msg rules.toml spool"
  "program_path_option|talmo --plugin |a.msg rules.toml spool"
  "positional|talmo parse s|spool"
  "text_option|talmo list --where |"
  "program_text_option|talmo --max-bytes |"
  "no_positionals|talmo info |"
  "hidden_option|talmo --com|"
  "command_name_as_positional|talmo write parse -|--color --force --help --max-bytes --max-memory --output --plugin --set --unset -h -o"
)
# name|command line|words offered (zsh)
zsh_cases=(
  "commands|talmo |$commands"
  "command_by_prefix|talmo s|stats"
  "program_options|talmo --|--color --help --help-all --max-bytes --max-memory --plugin --version"
  "program_choice|talmo --color |always auto never"
  "command_options|talmo body -|--color --help --max-bytes --max-memory --output --plugin -h -o"
  "program_choice_after_command|talmo parse --color |always auto never"
  "option_by_prefix|talmo fields --o|--occurrence"
  "choice_words|talmo fields --occurrence |all first last"
  "choice_after_equals|talmo fields --occurrence=l|last"
  "after_program_option|talmo --plugin x.lil fields --occurrence a|all"
  "command_after_program_option|talmo --plugin x.lil |$commands"
  "command_after_program_values|talmo --max-bytes 5 --max-memory 6 --color never |$commands"
  "path_option|talmo write a.msg -o |a.msg rules.toml spool"
  "program_path_option|talmo --plugin |a.msg rules.toml spool"
  "positional|talmo parse s|spool"
  "text_option|talmo list --where |"
  "program_text_option|talmo --max-bytes |"
  # Where no word but an option may come, zsh offers the options.
  "no_positionals|talmo info |--color --help --max-bytes --max-memory --plugin -h"
  "hidden_option|talmo --com|"
  "command_name_as_positional|talmo write parse -|--color --force --help --max-bytes --max-memory --output --plugin --set --unset -h -o"
)
# name|command line|words offered (fish)
fish_cases=(
  "commands|talmo |$commands"
  "command_by_prefix|talmo s|stats"
  "program_options|talmo --|--color --help --help-all --max-bytes --max-memory --plugin --version"
  "program_choice|talmo --color |always auto never"
  "command_options|talmo body -|--color --help --max-bytes --max-memory --output --plugin -h -o"
  "program_choice_after_command|talmo parse --color |always auto never"
  "option_by_prefix|talmo fields --o|--occurrence"
  "choice_words|talmo fields --occurrence |all first last"
  "choice_after_equals|talmo fields --occurrence=l|--occurrence=last"
  "after_program_option|talmo --plugin x.lil fields --occurrence a|all"
  "command_after_program_option|talmo --plugin x.lil |$commands"
  "command_after_program_values|talmo --max-bytes 5 --max-memory 6 --color never |$commands"
  "path_option|talmo write a.msg -o |a.msg rules.toml spool/"
  "program_path_option|talmo --plugin |a.msg rules.toml spool/"
  "positional|talmo parse s|spool/"
  "text_option|talmo list --where |"
  "program_text_option|talmo --max-bytes |"
  "no_positionals|talmo info |"
  "hidden_option|talmo --com|"
  "command_name_as_positional|talmo write parse -|--color --force --help --max-bytes --max-memory --output --plugin --set --unset -h -o"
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
    # An interactive zsh in a pseudo-terminal, set up as a user would (the
    # script's folder in fpath, compinit), types the line and a tab. Each
    # word a completion function adds is written down: a call of compadd
    # that added matches is asked for them again with -O. A key bound to a
    # widget of the test, typed after the tab, says the completion is over.
    cat >"$work/setup.zsh" <<'EOF'
# setup.zsh FOLDER INTO, sourced by the interactive zsh.
fpath=($1 $fpath)
autoload -Uz compinit && compinit -u -D
talmo_test_into=$2
compadd() {
  local before=$compstate[nmatches]
  local -a hits
  builtin compadd "$@" || return
  ((compstate[nmatches] > before)) || return 0
  builtin compadd -O hits "$@"
  # Not the empty matches (-E) that keep a listing of descriptions shown.
  hits=(${hits:#})
  ((${#hits})) && print -rl -- $hits >>$talmo_test_into
  return 0
}
talmo_test_over() { print -r -- '<over>' >>$talmo_test_into; }
zle -N talmo_test_over
bindkey -e
bindkey '^I' complete-word
bindkey '^T' talmo_test_over
unsetopt autolist
EOF
    cat >"$work/drive.zsh" <<'EOF'
# drive.zsh SETUP FOLDER INTO LINE: the words completed after LINE, into INTO.
zmodload zsh/zpty zsh/zselect || exit 2
setup=$1 folder=$2 into=$3 line=$4 output=
# shown PATTERN: wait (10 s at most) until the shell has shown PATTERN.
shown() {
  local chunk
  repeat 500; do
    while zpty -r -t z chunk; do output+=$chunk; done
    [[ $output == *$1* ]] && return 0
    zselect -t 2
  done
  print -u2 -r -- "zsh did not show $1: $output"
  exit 1
}
# Keys typed before zsh waits for them may be lost: each line waits for a
# prompt.
zpty z "PS1='<ready> ' zsh -f -i"
shown '<ready> '
output=
zpty -w z "source ${(q)setup} ${(q)folder} ${(q)into}"
shown '<ready> '
zpty -w -n z "$line"$'\t\C-t'
repeat 500; do
  [[ -f $into ]] && grep -qx '<over>' $into && break
  zpty -r -t z output
  zselect -t 2
done
zpty -d z
grep -qx '<over>' $into 2>/dev/null || { print -u2 -r -- "zsh did not complete $line"; exit 1; }
EOF
    offered() {
      rm -f "$work/offered"
      TERM=xterm zsh -f "$work/drive.zsh" "$work/setup.zsh" "$(dirname "$script")" \
        "$work/offered" "$1" && grep -vx '<over>' "$work/offered"
    }
    registered=$(zsh -f -c 'fpath=($1 $fpath); autoload -Uz compinit; compinit -u -D
      print -r -- $_comps[talmo]' zsh "$(dirname "$script")")
    expected_registered=_talmo
    ;;
  fish)
    cases=("${fish_cases[@]}")
    # fish loads the script by itself, as installed: from a folder of
    # XDG_DATA_DIRS, its fish/vendor_completions.d/talmo.fish.
    data_dir=${script%/fish/vendor_completions.d/talmo.fish}
    if [ "$data_dir" == "$script" ]; then
      echo "$script is not where fish looks for talmo's completions"
      exit 1
    fi
    # fish loads a command's completions only where it finds the command: a
    # stand-in for talmo, first in PATH, whether or not talmo is installed.
    mkdir "$work/bin" && printf '#!/bin/sh\n' >"$work/bin/talmo" && chmod +x "$work/bin/talmo"
    offered() {
      # fish makes its own folders in these: beside the folder completed in.
      # shellcheck disable=SC2016 # fish's own variable
      PATH=$work/bin:$PATH HOME=$work/home XDG_CONFIG_HOME=$work/config \
        XDG_DATA_HOME=$work/data XDG_DATA_DIRS=$data_dir \
        fish -c 'complete -C $argv[1]' "$1" | cut -f1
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
