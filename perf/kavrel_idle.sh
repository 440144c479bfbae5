#!/usr/bin/env bash
# Kavrel idle on the bench: the program runs offscreen on a fresh installation whose
# simulated bench has two units (in this process), and after a warm-up its CPU time
# and wake-ups (context switches of all its threads) are read from /proc over a window
# of SECONDS (default 60). Its floor, measured in the same run and at the same time, is
# kavrel-idle-floor: a minimal Qt program that runs the same timer cadence as Kavrel's
# poll loop (a precise 10 ms timer) and nothing else. Targets: under 1% of a core and
# under 150 wake-ups a second.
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

export QT_QPA_PLATFORM=offscreen
KAVREL_HOME="$home" "$bin/kavrel" >/dev/null 2>&1 &
kavrel=$!
pids+=("$kavrel")
"$bin/kavrel-idle-floor" >/dev/null 2>&1 &
floor=$!
pids+=("$floor")

# CPU clock ticks (user + system) of a process.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Context switches of all threads of a process (each is a sleep ended or a preemption).
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null \
    | awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

sleep "$warmup"
for p in "$kavrel" "$floor"; do
  kill -0 "$p" 2>/dev/null || { echo "kavrel_idle: a program ended during the warm-up" >&2; exit 1; }
done
k0=$(ticks "$kavrel"); s0=$(switches "$kavrel"); f0=$(ticks "$floor"); g0=$(switches "$floor")
start=$(date +%s.%N)
sleep "$window"
k1=$(ticks "$kavrel"); s1=$(switches "$kavrel"); f1=$(ticks "$floor"); g1=$(switches "$floor")
end=$(date +%s.%N)
hz=$(getconf CLK_TCK)

awk -v k="$((k1 - k0))" -v s="$((s1 - s0))" -v f="$((f1 - f0))" -v g="$((g1 - g0))" \
    -v t0="$start" -v t1="$end" -v hz="$hz" 'BEGIN {
  t = t1 - t0
  kc = 100 * k / hz / t; kw = s / t
  fc = 100 * f / hz / t; fw = g / t
  printf "kavrel idle over %.0f s: %.2f%% of a core, %.0f wake-ups a second (targets: under 1%%, under 150)\n", t, kc, kw
  printf "floor (a Qt program with a 10 ms timer alone): %.2f%% of a core, %.0f wake-ups a second\n", fc, fw
  printf "ratio: cpu %s, wake-ups %s\n", (fc >= 0.01 ? sprintf("%.1f", kc / fc) : "none (floor under 0.01%)"), (fw >= 1 ? sprintf("%.1f", kw / fw) : "none (floor under 1 a second)")
}'
