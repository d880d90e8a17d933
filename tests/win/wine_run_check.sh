#!/usr/bin/env bash
# Checks scripts/wine-run with wine_run_probe.exe: exit codes and arguments pass through, LC_ALL
# chooses the system code page, every run starts from a fresh prefix, nothing reaches $HOME, and
# an interrupted run stops its program and leaves nothing behind.
# Usage: wine_run_check.sh WINE_RUN ARCH PROBE_EXE
set -euo pipefail

wine_run=$1
arch=$2
probe=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wine-run makes its run folders here, so that leftovers can be seen.
export TMPDIR=$work/tmp
export HOME=$work/home
mkdir "$TMPDIR" "$HOME"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run_probe NAME ARGS...: runs the probe; its output (without CRs) goes to $work/NAME.out, its exit
# code to $work/NAME.rc.
run_probe() {
    local name=$1 rc
    shift
    set +e
    "$wine_run" --arch "$arch" "$probe" "$@" >"$work/$name.raw"
    rc=$?
    set -e
    echo "$rc" >"$work/$name.rc"
    tr -d '\r' <"$work/$name.raw" >"$work/$name.out"
}

rc_of() {
    cat "$work/$1.rc"
}

has_line() {
    grep -qxF -- "$2" "$work/$1.out"
}

# Independent runs, side by side.
run_probe args exit 7 "two words" "" &
LC_ALL=zh_TW.UTF-8 run_probe big5 exit 0 &
LC_ALL=C.UTF-8 run_probe western exit 0 &
(run_probe mark mark && run_probe marked marked) &
TARV_WINE_VERSION=win98 TARV_WINE_DPI=120 run_probe win98 exit 0 &
TARV_WINE_VERSION=winxp run_probe winxp exit 0 &
TARV_WINE_SETUP='for d in "$WINEPREFIX"/drive_c/users/*/Desktop; do : >"$d/tarv-marker.txt"; done' \
    run_probe setup marked &
wait

[ "$(rc_of args)" -eq 7 ] || fail "exit code $(rc_of args), expected 7"
has_line args "arg=two words" || fail "an argument with a space did not arrive whole"
has_line args "arg=" || fail "an empty argument did not arrive"
has_line big5 "acp=950" || fail "LC_ALL=zh_TW.UTF-8 gave $(cat "$work/big5.out"), expected acp=950"
has_line western "acp=1252" || fail "LC_ALL=C.UTF-8 gave $(cat "$work/western.out"), expected acp=1252"
has_line win98 "version=c0000a04" || fail "TARV_WINE_VERSION=win98 gave $(cat "$work/win98.out")"
has_line win98 "dpi=120" || fail "TARV_WINE_DPI=120 gave $(cat "$work/win98.out")"
has_line winxp "version=0a280105" || fail "TARV_WINE_VERSION=winxp gave $(cat "$work/winxp.out")"
has_line western "dpi=96" || fail "the default screen is not 96 dpi: $(cat "$work/western.out")"
[ "$(rc_of setup)" -eq 0 ] || fail "TARV_WINE_SETUP did not prepare the prefix ($(rc_of setup))"
[ "$(rc_of mark)" -eq 0 ] || fail "the probe could not write to its desktop folder ($(rc_of mark))"
[ "$(rc_of marked)" -eq 1 ] || fail "a file written in one run was seen by the next (the prefix is not fresh)"

if [ -n "$(ls -A "$HOME")" ]; then
    fail "runs wrote into HOME: $(ls -A "$HOME")"
fi

# An interrupted run: the program is stopped and the prefix removed.
mkfifo "$work/fifo"
"$wine_run" --arch "$arch" "$probe" wait >"$work/fifo" &
pid=$!
exec 3<"$work/fifo"
read -r line <&3 || true
[ "${line%$'\r'}" = waiting ] || fail "the waiting probe did not start (read '$line')"
kill -TERM "$pid"
set +e
wait "$pid"
rc=$?
set -e
exec 3<&-
[ "$rc" -eq 143 ] || fail "an interrupted run exited with $rc, expected 143"
if pgrep -f "wine_run_probe.exe wait" >/dev/null; then
    fail "the interrupted program still runs"
fi

if [ -n "$(ls -A "$TMPDIR")" ]; then
    fail "runs left behind: $(ls -A "$TMPDIR")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "wine-run: all checks passed"
