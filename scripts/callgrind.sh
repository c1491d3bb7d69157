#!/usr/bin/env bash
# Counts the instructions of one parse and one write of the Overview's header
# and of a header of forty mixed items with valgrind --tool=callgrind, split
# between the plug-in, the stand-in host and the C/C++ libraries (ICU and the
# C library among them), and those of the floor: the same host calls
# replayed without the plug-in. Then the plug-in's own cost per parse+write
# (its code and the C library's work beyond the floor's) and the ratios to
# the floor. Instruction counts do not depend on the machine's load, so
# figures compare from machine to machine.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench >/dev/null
cmake --build --preset bench --target talmo_once >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for header in example mixed40; do
echo "$header:"
for phase in Parse Write FloorParse FloorWrite; do
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect="measured$phase" \
    --callgrind-out-file="$out/$phase.out" build/bench/bin/talmo_once "$header" >/dev/null 2>&1
  # Exclusive instruction counts, summed by the object they were spent in.
  awk -v phase="$phase" -v sums="$out/$phase.sums" '
    # Object names are given once, at the first "ob=" or "cob=" of an id.
    /^c?ob=/ { id = $0; sub(/^c?ob=/, "", id); sub(/ .*/, "", id);
               name = $0; sub(/^c?ob=\([0-9]+\) ?/, "", name);
               if (name != "") obj[id] = name;
               if ($0 ~ /^ob=/) cur = id;
               next }
    /^fn=/ { fnob = cur; next }
    /^c(fn|fi|fe)=/ { next }
    # The cost line after "calls=" is the callee'"'"'s inclusive cost.
    /^calls=/ { skip = 1; next }
    /^([0-9]|\+|-|\*)/ { if (skip) { skip = 0; next }
                        n = split($0, f, " "); if (n >= 2) ir[fnob] += f[2]; next }
    END {
      for (id in ir) {
        o = obj[id]; kind = "C library";
        if (o ~ /TALMOparser\.lil$/) kind = "plug-in";
        else if (o ~ /libtessplug\.so$/) kind = "host";
        else if (o ~ /libicu/) kind = "ICU (host)";
        else if (o ~ /talmo_once$/) kind = "replay driver";
        sum[kind] += ir[id]; total += ir[id];
      }
      printf "%-12s %7d instructions:", tolower(phase), total;
      n = split("plug-in,host,ICU (host),C library,replay driver", order, ",");
      for (i = 1; i <= n; ++i) if (order[i] in sum) printf "  %s %d", order[i], sum[order[i]];
      printf "\n";
      printf "%d %d %d\n", total, sum["plug-in"], sum["C library"] > sums;
    }' "$out/$phase.out"
done
# own: the plug-in's code, and the C library's work beyond what the same
# host calls need without it.
read -r pt pp pc <"$out/Parse.sums"
read -r wt wp wc <"$out/Write.sums"
read -r fpt _ fpc <"$out/FloorParse.sums"
read -r fwt _ fwc <"$out/FloorWrite.sums"
awk -v pt="$pt" -v pp="$pp" -v pc="$pc" -v wt="$wt" -v wp="$wp" -v wc="$wc" \
  -v fpt="$fpt" -v fpc="$fpc" -v fwt="$fwt" -v fwc="$fwc" 'BEGIN {
    own = pp + (pc > fpc ? pc - fpc : 0) + wp + (wc > fwc ? wc - fwc : 0);
    printf "own per parse+write %d instructions; parse/floor %.3f, write/floor %.3f\n",
           own, pt / fpt, wt / fwt }'
done
