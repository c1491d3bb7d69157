#!/usr/bin/env bash
# The same bytes on every platform: talmo parse --json and talmo write give,
# for every shipped sample, exactly the bytes in tests/expected/ (made by
# the amd64 build). Cross builds run it under their emulator.
# Usage: samples_test.sh TALMO_DIR SOURCE_DIR [EMULATOR...]
#        samples_test.sh --update TALMO_DIR SOURCE_DIR   (writes the files)
set -uo pipefail
update=false
[ "$1" == "--update" ] && { update=true; shift; }
talmo=$(cd "$1" && pwd)/talmo
source_dir=$(cd "$2" && pwd)
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0 failed=0
cd "$source_dir/samples"
for sample in *.msg; do
  for kind in jsonl written; do
    expected="$source_dir/tests/expected/${sample%.msg}.$kind"
    if [ "$kind" == jsonl ]; then
      "$@" "$talmo" parse --json "$sample" > "$work/got"
    else
      "$@" "$talmo" write "$sample" -o - --force > "$work/got"
    fi
    status=$?
    if $update; then
      cp "$work/got" "$expected"
    elif [ "$status" -eq 0 ] && cmp -s "$work/got" "$expected"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "FAILED: $sample ($kind, exit $status) differs from tests/expected/${expected##*/}"
      cmp "$work/got" "$expected" | head -n 1
    fi
  done
done
$update && exit 0
echo "samples: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
