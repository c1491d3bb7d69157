#!/usr/bin/env bash
# Runs every example that the README ("$ talmo ...") and talmo's own help
# ("Examples:") print, as printed, in a folder holding the files they name;
# each must succeed (status 0, or 1 where check warns or diff differs). And
# every warning code check's help lists must be explained in the README.
# Usage: examples_test.sh TALMO_DIR SOURCE_DIR [EMULATOR...]
set -uo pipefail
talmo_dir=$(cd "$1" && pwd) source_dir=$(cd "$2" && pwd)
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$talmo_dir:$PATH"
# A cross build's talmo runs under the target's emulator: the examples call
# it by name all the same.
if [ $# -gt 0 ]; then
  export TALMO_EMULATOR="$*" talmo_dir
  # shellcheck disable=SC2086 # the emulator's words, split on purpose
  talmo() { $TALMO_EMULATOR "$talmo_dir/talmo" "$@"; }
  export -f talmo
fi

# The files the examples name.
cp -r "$source_dir/samples" "$work/samples"
cp "$talmo_dir/TALMOparser.lil" "$work/"
cd "$work"
cp samples/x12-overview.msg in.msg
cp samples/x12-overview.msg sent.msg
talmo write in.msg -o received.msg --set CLASS=EDIFACT >/dev/null
cp in.msg a.msg && cp received.msg b.msg
mkdir spool && cp samples/*.msg spool/
talmo body in.msg -o body.edi
echo '{"items":[{"name":"CLASS","type":"character","value":"X12"}]}' > tree.json
cp "$source_dir/rules/partners.toml" partners.toml

passed=0 failed=0
run() {
  local status
  bash -c "set -o pipefail; $1" >/dev/null 2>&1
  status=$?
  if [ "$status" -le 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED (exit $status): $1"
  fi
}

# The README's, in order: later ones use what earlier ones wrote.
while IFS= read -r line; do
  run "${line#*\$ }"
done < <(grep -E '^    \$ talmo|^    \$ echo' "$source_dir/README.md")

# The help's: the lines under "Examples:", the command before its gloss
# (two or more blanks).
while IFS= read -r line; do
  run "$line"
done < <(talmo --help-all | awk '
  /^Examples?:/ { inside = 1; next }
  inside && /^  [^ ]/ { sub(/^  /, ""); sub(/   *[^ ].*$/, "", $0); print; next }
  { inside = 0 }')

# Every warning code that check's help lists is explained in the README.
while IFS= read -r code; do
  if grep -q "| \`$code\` |" "$source_dir/README.md"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: the README does not explain the warning code $code"
  fi
done < <(talmo check --help | awk '/^Each warning has a code/ { inside = 1; next }
  inside && /^  [a-z-]+  / { print $1; next } { inside = 0 }')

echo "examples: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 10 ]
