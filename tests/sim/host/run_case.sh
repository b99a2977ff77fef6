#!/usr/bin/env bash
# Runs hxhost in a private project folder and compares what it prints with a file.
# usage: run_case.sh HXHOST EXPECTED_STDOUT EXPECTED_STATUS [--stderr-order LINES] [--empty-folder] [--copy DIR]
#                   -- ARGS...
#   --stderr-order LINES  the lines of the file LINES appear in the standard error in that order, with
#                         any other lines between them (the driver's debugger output goes there)
#   --empty-folder        the project folder must still be empty afterwards
#   --copy DIR            the files of DIR are copied into the project folder first
#   --once TEXT           standard output and standard error together hold one line with TEXT
set -euo pipefail
hxhost=$1 expected=$2 status=$3
shift 3
order= empty= copy= once=
while [ "$1" != "--" ]; do
  case $1 in
    --stderr-order) order=$2; shift 2 ;;
    --empty-folder) empty=1; shift ;;
    --copy) copy=$2; shift 2 ;;
    --once) once=$2; shift 2 ;;
    *) echo "run_case.sh: unknown option $1"; exit 2 ;;
  esac
done
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/demo"
[ -z "$copy" ] || cp -r "$copy"/. "$work/demo/"
rc=0
(cd "$work/demo" && "$hxhost" "$@" >"$work/stdout" 2>"$work/stderr") || rc=$?
ok=1
if [ "$rc" != "$status" ]; then
  echo "exit status $rc, expected $status"; ok=
fi
if ! diff -u "$expected" "$work/stdout"; then ok=; fi
if [ -n "$order" ] && ! grep -Fx -f "$order" "$work/stderr" | diff -u "$order" -; then
  echo "the standard error does not hold these lines in this order:"; cat "$order"; ok=
fi
if [ -n "$once" ] && [ "$(cat "$work/stdout" "$work/stderr" | grep -cF -- "$once")" != 1 ]; then
  echo "not one line with: $once"; ok=
fi
if [ -n "$empty" ] && [ -n "$(ls -A "$work/demo")" ]; then
  echo "the project folder is not empty:"; ls -A "$work/demo"; ok=
fi
[ -n "$ok" ] || { echo "--- stderr:"; cat "$work/stderr"; exit 1; }
