#!/usr/bin/env bash
# Times talmo on a spool as the README's figures were measured: 20,000
# copies of the six shipped samples in 40 folders, output to /dev/null, a
# release build. Each command runs ROUNDS times (default 5), the commands
# taking turns so that a busy moment of the machine spreads over all of
# them, and the fastest run of each is kept. Then the time and peak memory
# of `talmo list --files-from -` fed ten million paths (PATHS to change it).
# Usage: scripts/spool-bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
paths=${PATHS:-10000000}

build=build/perf
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALMO_TESTS=OFF >/dev/null
cmake --build "$build" --target talmo TALMOparser >/dev/null
talmo=$build/bin/talmo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One process writes them all: a cp for each would take minutes.
python3 -c '
import os, sys
spool, samples = sys.argv[1], [open(p, "rb").read() for p in sys.argv[2:]]
for i in range(20000):
    folder = os.path.join(spool, "f%d" % (i % 40))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "m%d.msg" % i), "wb") as f:
        f.write(samples[i % len(samples)])
' "$work/spool" samples/*.msg

# ACME's partner rules of the README, as given (they govern the EDIFACT
# sample, a sixth of the spool, whose control numbers repeat), and
# governing half of them (every CLASS(NEXT) message: a duplicate each).
cat >"$work/acme.toml" <<'RULES'
[[partner]]
name = "ACME"
where = "SENDER == 5412345000013"
require = ["CONTROLNUM", "DATE", "UNIQUEID"]
forbid = ["COMMENT"]
values.CLASS = ["NEXT", "EDIFACTBODY", "BLOB"]
patterns.UNIQUEID = '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}$'
ranges.CONTROLNUM = [1, 999999999]
ranges.DATE = ["2020-01-01", "2030-12-31"]
unique = ["CONTROLNUM"]
max_header_bytes = 512
RULES
sed 's/^where = .*/where = "CLASS == NEXT"/' "$work/acme.toml" >"$work/next.toml"
commands=(
  "check -j 1"
  "check -j 1 --where 'CLASS == NEXT'"
  "check -j 1 --rules $work/acme.toml"
  "check -j 1 --rules $work/next.toml"
  "parse --json -j 1"
  "list -j 1 --where 'CLASS == NEXT'"
  "fields -j 1 -e SENDER -e CONTROLNUM -e DATE"
  "check -j 2"
  "parse --json -j 2"
)
declare -A best
for ((r = 0; r < rounds; ++r)); do
  for c in "${commands[@]}"; do
    start=$(date +%s.%N)
    eval "$talmo $c --no-progress $work/spool" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    if [ -z "${best[$c]:-}" ] || [ "$(echo "$t < ${best[$c]}" | bc)" -eq 1 ]; then best[$c]=$t; fi
  done
done
echo "| command | seconds (fastest of $rounds) |"
echo "|---|---|"
for c in "${commands[@]}"; do printf '| `talmo %s` | %.2f |\n' "$c" "${best[$c]}"; done
ratio() { echo "scale=2; ${best[$1]} / ${best[$2]}" | bc; }
echo
echo "check --where / check: $(ratio "check -j 1 --where 'CLASS == NEXT'" "check -j 1")"
echo "check --rules (as given) / check: $(ratio "check -j 1 --rules $work/acme.toml" "check -j 1")"
echo "check --rules (governing half) / check: $(ratio "check -j 1 --rules $work/next.toml" "check -j 1")"
echo "list --where / parse --json: $(ratio "list -j 1 --where 'CLASS == NEXT'" "parse --json -j 1")"
echo "fields -e x3 / parse --json: $(ratio "fields -j 1 -e SENDER -e CONTROLNUM -e DATE" "parse --json -j 1")"

# Ten million paths, the spool's over and over, streamed in: the memory
# must not grow with the list.
python3 -c '
import os, sys
names = sorted(os.path.join(d, f) for d, _, fs in os.walk(sys.argv[1]) for f in fs)
with open(sys.argv[2], "w") as out:
    for i in range(int(sys.argv[3])):
        out.write(names[i % len(names)] + "\n")
' "$work/spool" "$work/list" "$paths"
echo
/usr/bin/time -f "list --files-from - ($paths paths): %e s, %M KB peak" \
  "$talmo" list -j 2 --no-progress --where 'CLASS == NEXT' --files-from - \
  <"$work/list" >"$work/listed" 2>"$work/errors" || true
tail -n 1 "$work/errors"
echo "listed: $(wc -l <"$work/listed") paths"
