#!/usr/bin/env bash
# hxhost plays the IDE against the driver: with the fixture driver folder and the sample project the
# enumeration sets the driver up (the project's option file appears, no message box) and the driver
# removes its work folder when it is unloaded; with a driver folder that lacks the chip-information XML
# the set-up fails with its message and connect then does nothing.
# usage: setup_host.sh HXHOST DRIVER_DIR PROJECT_DIR
set -euo pipefail
hxhost=$1 driver=$2 project=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp XDG_STATE_HOME=$work/state HALVORIN_LANGID=1033
mkdir -p "$TMPDIR"
status=0
fail() { echo "FAIL: $*"; status=1; }

run() {  # run NAME DRIVER_PATH EXIT_STATUS COMMANDS: hxhost on a fresh copy of the project
  cp -r "$project" "$work/$1"
  local rc=0
  HALVORIN_UI_LOG=$work/$1.ui "$hxhost" --driver "$2" --project "$work/$1" --chip OZ51F20 -e "$4" \
    >"$work/$1.out" 2>"$work/$1.err" || rc=$?
  [ "$rc" = "$3" ] || fail "$1: hxhost exit status $rc, expected $3"
  touch "$work/$1.ui"
}

run good "$driver/Halvorin.so" 0 "enum"
[ "$(cat "$work/good.out")" = "enum = 8051" ] || fail "good: output: $(cat "$work/good.out")"
# The option file lies beside the output base the IDE gave: look for it anywhere in the project.
[ -n "$(find "$work/good" -name demo_.ozd)" ] || fail "good: no project option file after the set-up"
[ -n "$(find "$work/good" -name demo_.ozd.bak)" ] || fail "good: no backup of the project option file"
grep -q '^box ' "$work/good.ui" && fail "good: message boxes: $(cat "$work/good.ui")"
[ -z "$(ls -A "$TMPDIR")" ] || fail "good: left in the temporary folder: $(ls -A "$TMPDIR")"

broken=$work/broken-driver
mkdir -p "$broken/lib"
ln -s "$driver/Halvorin.so" "$broken/Halvorin.so"
cp "$driver/Halvorin.ozt" "$driver/DebugInfo.xml" "$broken/"
cp -r "$driver/lib/Option" "$broken/lib/"
run bad "$broken/Halvorin.so" 1 "enum; connect"
box='box "Halvorin" "File error,please check the following files:\n'$broken'/Halvorin.xml\n"'
[ "$(grep '^box ' "$work/bad.ui" | sed 's/ -> [0-9]*$//')" = "$box [ok]" ] || fail "bad: message boxes: $(cat "$work/bad.ui")"
# The IDE's user sees the box too.
grep -qxF "${box/box /box: } -> ok" "$work/bad.out" || fail "bad: the box is not in the output: $(cat "$work/bad.out")"
grep -qx 'connect = 1 (failed)' "$work/bad.out" || fail "bad: connect did not fail: $(cat "$work/bad.out")"
grep -qx 'out: FAIL : nE != 0' "$work/bad.out" || fail "bad: no failure in the output window"
grep -q '^progress:\|Initial target' "$work/bad.out" && fail "bad: connect went to the board: $(cat "$work/bad.out")"
[ -z "$(find "$work/bad" -name 'demo_.ozd*')" ] || fail "bad: the failed set-up made a project option file"
[ -z "$(ls -A "$TMPDIR")" ] || fail "bad: left in the temporary folder: $(ls -A "$TMPDIR")"

[ $status = 0 ] || { for f in "$work"/*.out "$work"/*.err "$work"/*.ui; do echo "--- $f"; cat "$f"; done; }
exit $status
