#!/usr/bin/env bash
# check_usage.sh SCRIPTS_DIR: runs each script of SCRIPTS_DIR with --help and with an option no script
# has. The programs a script would build, install or run with are replaced by stubs that note their
# start: none may start, the run must end within seconds, with status 0 and the usage on standard
# output for --help, and with status 2 and the usage on standard error for the unknown option.
set -uo pipefail
scripts=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/stubs" "$work/home"
for p in cmake ctest ninja make apt-get sudo dpkg-query git taskset clang-format-14 xvfb-run Xvfb \
  wine wine64 wineserver xargs sdcc; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$p" "$work/started" >"$work/stubs/$p"
  chmod +x "$work/stubs/$p"
done

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
check() {  # script, argument, expected status, stream that holds the usage (out or err)
  local script=$1 arg=$2 want=$3 stream=$4 name status
  name=$(basename "$script")
  rm -f "$work/started" "$work/out" "$work/err"
  HOME=$work/home XDG_CACHE_HOME=$work/home/.cache PATH="$work/stubs:$PATH" \
    timeout 20 bash "$script" "$arg" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  [ "$status" = "$want" ] || fail "$name $arg: status $status, not $want"
  [ -e "$work/started" ] && fail "$name $arg started: $(head -n 3 "$work/started" | tr '\n' ';')"
  [ -n "$(ls -A "$work/home")" ] && fail "$name $arg wrote into the home folder: $(ls -A "$work/home")"
  grep -q "scripts/$name" "$work/$stream" || fail "$name $arg: no usage on standard $stream"
  if [ "$stream" = err ]; then
    [ -s "$work/out" ] && fail "$name $arg: wrote to standard output"
    grep -q -- "$arg" "$work/err" || fail "$name $arg: the refusal does not name $arg"
  fi
  rm -rf "${work:?}/home/"* "$work/home/".[!.]* 2>/dev/null
  return 0
}

n=0
for script in "$scripts"/*; do
  [ -f "$script" ] && [ -x "$script" ] || continue
  n=$((n + 1))
  check "$script" --help 0 out
  check "$script" --no-such-option 2 err
done
((n > 0)) || fail "no scripts in $scripts"
((failed)) && exit 1
echo "check_usage: $n scripts answer --help and refuse an unknown option"
