#!/usr/bin/env bash
# Checks by hand what the window manager holds of a skinned window while a host skins,
# re-skins and unskins it: starts an Xvfb of its own (on a free display the server picks
# itself) and a window manager on it (openbox, or the one named), drives vornform-wmhost
# through its standard input with 0-300 ms between calls, and reads the X window with
# xwininfo and xprop (map state within 1 s, the frame hints and extents,
# _NET_WM_STATE_ABOVE, the stacking order against a plain window; the size a maximised
# window restores to and the size hints it gives the window manager, after a skin call
# made at once after wmctrl asked for the maximise, and after MiniSize on a maximised
# window). Needs xdotool and wmctrl.
#
#   scripts/vornform-wm-check.sh BUILD_DIR [ROUNDS] [openbox|icewm]
#
# Prints one line per check and a summary; exits non-zero when a check failed, and with
# 2 when its own server or window manager could not be started (it never falls back on
# another server's display).
set -uo pipefail
build=${1:?build folder}
rounds=${2:-100}
wm=${3:-openbox}
host_bin="$build/bin/vornform-wmhost"
[ -x "$host_bin" ] || { echo "no $host_bin"; exit 2; }
for tool in "$wm" xdotool wmctrl xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "no $tool"; exit 2; }
done

work=$(mktemp -d)
xvfb_pid="" wm_pid="" host_pid="" plain_pid=""
cleanup() {
    { echo quit >&3; echo quit >&5; } 2>/dev/null
    sleep 0.3
    for pid in "$host_pid" "$plain_pid" "$wm_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The server writes the display number it took once it accepts connections.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
    [ "$(tail -c 1 "$work/display" 2>/dev/null | od -An -c | tr -d ' ')" = '\n' ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
num=$(tr -dc '0-9' <"$work/display")
if [ -z "$num" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
    exit 2
fi
export DISPLAY=":$num"
echo "== Xvfb on $DISPLAY"

HOME="$work" "$wm" >/dev/null 2>&1 &
wm_pid=$!
# The window manager has taken the screen once the root window names its check window.
for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
done
if ! kill -0 "$wm_pid" 2>/dev/null || ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "$wm did not take $DISPLAY"
    exit 2
fi
export XDG_CONFIG_HOME="$work/settings"

fifos="$work"
start_host() {  # name: a host reading fifo name.in, answering on name.out
    mkfifo "$fifos/$1.in" "$fifos/$1.out"
    "$host_bin" <"$fifos/$1.in" >"$fifos/$1.out" 2>/dev/null &
    eval "${1}_pid=$!"
}
start_host host
start_host plain
exec 3>"$fifos/host.in" 4<"$fifos/host.out" 5>"$fifos/plain.in" 6<"$fifos/plain.out"

failures=0
checks=0
win=""
# Sends a command to the host and reads its answer; the answer names the window.
send() {
    echo "$1" >&3
    local answer
    read -r -t 10 answer <&4 || answer="error no answer"
    case "$answer" in
    ok*) win=${answer#ok } ;;
    *) echo "FAIL $1: $answer"; failures=$((failures + 1)) ;;
    esac
}
plain() {
    echo "$1" >&5
    local answer
    read -r -t 10 answer <&6
    plain_win=${answer#ok }
}
pause() { sleep "$(printf '0.%03d' $((RANDOM % 301)))"; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# The window is viewable within one second.
expect_viewable() {
    local what=$1 t
    checks=$((checks + 1))
    for t in $(seq 20); do
        viewable "$win" && return 0
        sleep 0.05
    done
    echo "FAIL $what: $(xwininfo -id "$win" 2>&1 | grep 'Map State')"
    failures=$((failures + 1))
}
above() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
expect_above() {
    local what=$1 want=$2 t got
    checks=$((checks + 1))
    for t in $(seq 20); do
        above "$win" && got=1 || got=0
        [ "$got" = "$want" ] && return 0
        sleep 0.05
    done
    echo "FAIL $what: _NET_WM_STATE_ABOVE $got, wanted $want ($(xprop -id "$win" _NET_WM_STATE))"
    failures=$((failures + 1))
}
# After a plain window is activated, the host stays above it (wanted 1) or lies below it.
expect_stays_above_plain() {
    local what=$1 want=$2 stack host_at plain_at
    checks=$((checks + 1))
    xdotool windowactivate --sync "$plain_win" 2>/dev/null
    sleep 0.4
    stack=$(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | cut -d'#' -f2)
    host_at=-1; plain_at=-1; i=0
    for w in $stack; do
        [ "$((w))" = "$((win))" ] && host_at=$i
        [ "$((w))" = "$((plain_win))" ] && plain_at=$i
        i=$((i + 1))
    done
    if [ "$want" = 1 ] && [ "$host_at" -gt "$plain_at" ]; then return 0; fi
    if [ "$want" = 0 ] && [ "$host_at" -lt "$plain_at" ]; then return 0; fi
    echo "FAIL $what: stacking host $host_at plain $plain_at (wanted host above: $want)"
    failures=$((failures + 1))
}
# The window's own rectangle on the screen, frame left out.
place() {
    xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x "," y " " w "x" h}'
}
expect_place() {
    checks=$((checks + 1))
    local now
    now=$(place)
    [ "$now" = "$2" ] && return 0
    echo "FAIL $1: the window moved from $2 to $now"
    failures=$((failures + 1))
}
frame_props() {
    xprop -id "$win" _MOTIF_WM_HINTS _NET_FRAME_EXTENTS
}

echo "== 1. $rounds re-loads in a row"
send show
expect_viewable "show"
send "load 3"
expect_viewable "first load"
for i in $(seq "$rounds"); do
    pause
    send "load $((i % 24))"
    expect_viewable "re-load $i"
done

echo "== 2. $rounds LoadSkin/CloseSkin alternations"
for i in $(seq "$rounds"); do
    pause
    if [ $((i % 2)) = 1 ]; then send close; else send "load $((i % 24))"; fi
    expect_viewable "alternation $i"
done
send close
expect_viewable "close"

echo "== 3. 35 first loads right after show()"
for i in $(seq 35); do
    send new
    send "showload $((i % 24))"
    expect_viewable "first load after show $i"
    pause
done

echo "== 4. 20 re-loads then CloseSkin give the host's own frame back"
send new
send show
expect_viewable "show"
sleep 0.5
own=$(frame_props)
place_own=$(place)
send "load 3"
sleep 0.5
checks=$((checks + 1))
case "$(xprop -id "$win" _NET_FRAME_EXTENTS)" in
*"= 0, 0, 0, 0") ;;
*) echo "FAIL skinned: the window manager's frame shows: $(xprop -id "$win" _NET_FRAME_EXTENTS)"; failures=$((failures + 1)) ;;
esac
# Skinned, the window stands where its frame stood: the skin's frame replaces the window
# manager's, and its own area keeps its size.
extents=$(echo "$own" | sed -n 's/.*_NET_FRAME_EXTENTS(CARDINAL) = //p' | tr -d ' ')
IFS=, read -r fl fr ft fb <<<"$extents"
IFS=', ' read -r px py psize <<<"$(echo "$place_own" | tr ',' ' ')"
expect_place "skinned" "$((px - fl)),$((py - ft)) $psize"
echo "   skinned: $(frame_props)" | tr '\n' ' '; echo
for i in $(seq 20); do
    pause
    send "load $((i % 24))"
done
send close
expect_viewable "close after 20 re-loads"
sleep 0.5
checks=$((checks + 1))
now=$(frame_props)
if [ "$now" != "$own" ]; then
    echo "FAIL frame after close: was [$own] now [$now]"
    failures=$((failures + 1))
fi
expect_place "unskinned" "$place_own"
echo "   before: $own" | tr '\n' ' '; echo
echo "   after:  $now" | tr '\n' ' '; echo

echo "== 5. on top at the window manager"
plain show
send new
send "top 1"
send show
expect_viewable "show on top"
expect_above "on top before show" 1
expect_stays_above_plain "on top before show" 1
send close
send new
send show
send "top 1"
send "load 2"
expect_above "on top before the first load" 1
send new
send show
send "load 2"
send "top 1"
expect_above "on top after the first load" 1
for i in $(seq 20); do
    pause
    send "load $((i % 24))"
    expect_viewable "re-load $i on top"
    expect_above "re-load $i on top" 1
done
expect_stays_above_plain "20 re-loads on top" 1
send close
expect_viewable "close on top"
expect_above "close on top" 1
expect_stays_above_plain "close on top" 1
send "load 5"
expect_viewable "load after close on top"
expect_above "load after close on top" 1
expect_stays_above_plain "load after close on top" 1
send "top 0"
expect_above "not on top" 0
expect_stays_above_plain "not on top" 0

# The window's own size (frame left out) and the size its hints give the window manager.
size_of() {
    xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}
hinted_size() {
    xprop -id "$win" WM_NORMAL_HINTS | awk '/user specified size|program specified size/ {print $4 "x" $6}'
}
hinted_minimum() {
    xprop -id "$win" WM_NORMAL_HINTS | awk '/program specified minimum size/ {print $5 "x" $7}'
}
maximise() { wmctrl -i -r "$win" -b "$1,maximized_vert,maximized_horz"; }
# Waits up to 2 s for the window's size to be (or, with "not", not to be) the one given.
wait_size() {
    local t
    for t in $(seq 40); do
        if [ "$1" = not ]; then [ "$(size_of)" != "$2" ] && return 0; else [ "$(size_of)" = "$1" ] && return 0; fi
        sleep 0.05
    done
    return 1
}
expect_equal() {
    checks=$((checks + 1))
    [ "$2" = "$3" ] && return 0
    echo "FAIL $1: $2, wanted $3"
    failures=$((failures + 1))
}

echo "== 6. $rounds maximises asked of $wm with wmctrl, each followed at once by a skin call"
send new
send show
expect_viewable "show"
sleep 0.5
own=$(size_of)
restored_wrong=0
for i in $(seq "$rounds"); do
    case $((i % 3)) in
    0) call="load $((i % 24))" ;;
    1) call=close ;;
    *) call="load $(((i + 7) % 24))" ;;
    esac
    maximise add
    send "$call"
    wait_size not "$own" || echo "   round $i ($call): not maximised"
    sleep 0.3
    expect_equal "hints while maximised, round $i ($call)" "$(hinted_size)" "$own"
    maximise remove
    wait_size "$own" || restored_wrong=$((restored_wrong + 1))
    expect_equal "restored, round $i ($call)" "$(size_of)" "$own"
    expect_equal "hints once restored, round $i ($call)" "$(hinted_size)" "$own"
    [ "$(size_of)" = "$own" ] || { xdotool windowsize "$win" "${own%x*}" "${own#*x}"; sleep 0.3; }
done
echo "   own size $own; restored to another size in $restored_wrong of $rounds rounds"

echo "== 7. MiniSize on a maximised skinned window, then later skin calls"
send close
maximise add
wait_size not "$own"
send "load 3"
send "mini 1"
wait_size 207x60 || echo "   MiniSize True: $(size_of)"
send "mini 0"
sleep 0.5
maximise remove
sleep 0.5
for call in "" close "load 5"; do
    [ -n "$call" ] && { send "$call"; sleep 0.5; }
    echo minimum >&3
    read -r -t 10 answer <&4 || answer="no answer"
    # "minimum WxH layout WxH": the window's minimum and its layout's.
    read -r _ minimum _ layout <<<"$answer"
    expect_equal "minimum after MiniSize${call:+ and $call}" "${minimum:-?}" "${layout:-$answer}"
    expect_equal "hinted minimum after MiniSize${call:+ and $call}" "$(hinted_minimum)" "${layout:-$answer}"
    expect_equal "hinted size after MiniSize${call:+ and $call}" "$(hinted_size)" "$(size_of)"
done

echo "checks: $checks, failures: $failures"
[ "$failures" = 0 ]
