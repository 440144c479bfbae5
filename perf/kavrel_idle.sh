#!/usr/bin/env bash
# Kavrel idle on the bench: the program runs on a fresh installation whose simulated
# bench has two units (in this process), and after a warm-up its CPU time and wake-ups
# (the voluntary context switches: each ends a sleep) of all its threads are read from
# /proc over a window of SECONDS (default 60); its preemptions (the other context
# switches, which the machine's other work causes) are shown beside them. Its floor
# runs beside it, at the same time: kavrel-idle-floor, a minimal Qt widgets program
# that shows one window and runs the same timer cadence as Kavrel's poll loop (a
# precise 10 ms timer) and nothing else. Both show their windows on $DISPLAY when it is
# set, else offscreen. Targets: at most 1.2 times the floor's CPU time, and under 120
# wake-ups a second (the 10 ms timer alone wakes 100 times).
#
#   perf/kavrel_idle.sh BIN_DIR [SECONDS]     (BIN_DIR: e.g. build/perf/bin)
set -euo pipefail

bin=${1:?usage: kavrel_idle.sh BIN_DIR [SECONDS]}
window=${2:-60}
warmup=10
home=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-idle-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

"$bin/kavrel-setup" --home "$home" </dev/null >/dev/null

if [ -n "${DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=xcb
else
  export QT_QPA_PLATFORM=offscreen
fi
KAVREL_HOME="$home" "$bin/kavrel" >/dev/null 2>&1 &
kavrel=$!
pids+=("$kavrel")
"$bin/kavrel-idle-floor" >/dev/null 2>&1 &
floor=$!
pids+=("$floor")

# CPU time of all threads of a process, in nanoseconds (the first field of schedstat).
cputime() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f\n", n }'; }
# Context switches of all threads of a process, of a kind: voluntary (a sleep ended) or
# nonvoluntary (a preemption).
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null \
    | awk -v kind="^$2_ctxt_switches" '$0 ~ kind { n += $2 } END { print n + 0 }'
}

sleep "$warmup"
for p in "$kavrel" "$floor"; do
  kill -0 "$p" 2>/dev/null || { echo "kavrel_idle: a program ended during the warm-up" >&2; exit 1; }
done
read_all() {
  echo "$(cputime "$kavrel") $(switches "$kavrel" voluntary) $(switches "$kavrel" nonvoluntary)" \
       "$(cputime "$floor") $(switches "$floor" voluntary) $(switches "$floor" nonvoluntary)"
}
before=$(read_all)
start=$(date +%s.%N)
sleep "$window"
after=$(read_all)
end=$(date +%s.%N)

awk -v before="$before" -v after="$after" -v t0="$start" -v t1="$end" -v platform="$QT_QPA_PLATFORM" 'BEGIN {
  split(before, b, " "); split(after, a, " ")
  k = a[1] - b[1]; s = a[2] - b[2]; sp = a[3] - b[3]
  f = a[4] - b[4]; g = a[5] - b[5]; gp = a[6] - b[6]
  t = t1 - t0
  printf "kavrel idle over %.0f s (%s): %.3f%% of a core, %.1f wake-ups a second (and %.1f preemptions)\n", t, platform, 100 * k / 1e9 / t, s / t, sp / t
  printf "floor (a Qt program showing one window, with a 10 ms timer alone): %.3f%% of a core, %.1f wake-ups a second (and %.1f preemptions)\n", 100 * f / 1e9 / t, g / t, gp / t
  printf "ratio: cpu %s, wake-ups %s (targets: cpu at most 1.2, under 120 wake-ups a second)\n", (f > 0 ? sprintf("%.2f", k / f) : "none (the floor took no time)"), (g > 0 ? sprintf("%.2f", s / g) : "none (the floor did not wake)")
}'
