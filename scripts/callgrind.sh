#!/usr/bin/env bash
# Counts the instructions of one parse and one write of the Overview's header
# and of a header of forty mixed items with valgrind --tool=callgrind, split
# between the plug-in, the stand-in host and the C/C++ libraries (ICU and the
# C library among them), and those of the floor: the same host calls
# replayed without the plug-in. Then the plug-in's own cost per parse+write
# (its code and the library routines it calls: allocation, copying,
# clearing, formatting; not the host's work behind its calls) and the
# ratios to the floor. Instruction counts do not depend on the machine's
# load, so figures compare from machine to machine.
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
  # Exclusive instruction counts, summed by the object they were spent in,
  # and the inclusive cost of the plug-in's calls into the C and C++
  # libraries (allocation, copying, clearing, formatting), which are the
  # plug-in's own work although spent outside its object.
  awk -v phase="$phase" -v sums="$out/$phase.sums" '
    function kind(o) {
      if (o ~ /TALMOparser\.lil$/) return "plug-in";
      if (o ~ /libtessplug\.so$/) return "host";
      if (o ~ /libicu/) return "ICU (host)";
      if (o ~ /talmo_once$/) return "replay driver";
      return "C library";
    }
    # Object names are given once, at the first "ob=" or "cob=" of an id.
    /^c?ob=/ { id = $0; sub(/^c?ob=/, "", id); sub(/ .*/, "", id);
               name = $0; sub(/^c?ob=\([0-9]+\) ?/, "", name);
               if (name != "") obj[id] = name;
               if ($0 ~ /^ob=/) cur = id; else callee = id;
               next }
    /^fn=/ { fnob = cur; callee = ""; next }
    /^c(fn|fi|fe)=/ { next }
    # The cost line after "calls=" is the callee'"'"'s inclusive cost.
    /^calls=/ { skip = 1; next }
    /^([0-9]|\+|-|\*)/ { n = split($0, f, " ");
                        if (skip) {
                          skip = 0;
                          if (callee != "" && kind(obj[fnob]) == "plug-in" &&
                              kind(obj[callee]) == "C library" && n >= 2) called += f[2];
                          callee = ""; next }
                        if (n >= 2) ir[fnob] += f[2]; next }
    END {
      for (id in ir) { k = kind(obj[id]); sum[k] += ir[id]; total += ir[id]; }
      printf "%-12s %7d instructions:", tolower(phase), total;
      n = split("plug-in,host,ICU (host),C library,replay driver", order, ",");
      for (i = 1; i <= n; ++i) if (order[i] in sum) printf "  %s %d", order[i], sum[order[i]];
      if (called > 0) printf " (%d called by the plug-in)", called;
      printf "\n";
      printf "%d %d %d\n", total, sum["plug-in"], called + 0 > sums;
    }' "$out/$phase.out"
done
# own: the plug-in's code and the library routines it calls.
read -r pt pp pc <"$out/Parse.sums"
read -r wt wp wc <"$out/Write.sums"
read -r fpt _ _ <"$out/FloorParse.sums"
read -r fwt _ _ <"$out/FloorWrite.sums"
awk -v pt="$pt" -v pp="$pp" -v pc="$pc" -v wt="$wt" -v wp="$wp" -v wc="$wc" \
  -v fpt="$fpt" -v fwt="$fwt" 'BEGIN {
    printf "own per parse+write %d instructions (parse %d, write %d); parse/floor %.3f, write/floor %.3f\n",
           pp + pc + wp + wc, pp + pc, wp + wc, pt / fpt, wt / fwt }'
done
