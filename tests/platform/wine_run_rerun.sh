#!/bin/sh
# scripts/wine-run starts a program of ours once more only when Wine failed to start it, and says so;
# a program that ran and failed keeps its status and is not started again.
#   wine_run_rerun.sh WINE_RUN CHILD_EXE WORK_DIR
wine_run=$1 child=$2 work=$3
fail() { echo "wine_run_rerun: $*" >&2; exit 1; }
mkdir -p "$work" || fail "cannot make $work"
# A file Wine cannot start that carries the name of the start mark, as a marked program does.
printf 'MZ HX_WINE_START_MARK: not a program\n' >"$work/unstartable.exe"
"$wine_run" "$work/unstartable.exe" 2>"$work/unstartable.err"
status=$?
[ "$status" -ne 0 ] || fail "an unstartable program ended with status 0"
[ "$(grep -c 'did not start.*starting it once more' "$work/unstartable.err")" = 1 ] ||
  fail "an unstartable program was not started exactly once more: $(cat "$work/unstartable.err")"
# hx_win_child without a mode it knows ends with status 2 after it started.
"$wine_run" "$child" no-such-mode 2>"$work/failed.err"
status=$?
[ "$status" = 2 ] || fail "a program that failed ended with status $status, not its own 2"
! grep -q 'once more' "$work/failed.err" || fail "a program that ran and failed was started again"
exit 0
