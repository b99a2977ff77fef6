#!/usr/bin/env bash
# hxhost opens the driver's dialogs as the IDE does, through DllHx3Cap, with a script playing the user:
# after the enumeration has set the driver up, the settings dialog (0x6E) shows its pages and saves
# the project options on OK; the target set-up dialog (1) writes its cache key at OK. The
# dialog links are filled when the library loads.
# usage: settings_host.sh HXHOST DRIVER_DIR PROJECT_DIR
set -euo pipefail
hxhost=$1 driver=$2 project=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp XDG_STATE_HOME=$work/state HALVORIN_LANGID=1033 HALVORIN_SHM_PREFIX="dlghost-$$-"
mkdir -p "$TMPDIR"
status=0
fail() { echo "FAIL: $*"; status=1; }

cp -r "$project" "$work/p"
HALVORIN_UI_LOG=$work/ui HALVORIN_UI_SCRIPT='select 5109 2; select 5109 0; ok; click 1013; ok' \
  "$hxhost" --driver "$driver/Halvorin.so" --project "$work/p" --chip OZ51F20 -e "enum; cap 0x6E; cap 1" \
  >"$work/out" 2>"$work/err" || fail "hxhost exit status $?: $(cat "$work/err")"

[ "$(cat "$work/out")" = $'enum = 8051\ncap 0x6E = 1\ncap 1 = 1' ] || fail "output: $(cat "$work/out")"
for line in 'dialog 5111 open "Setting..."' 'dialog 5113 open ""' 'dialog 5114 open ""' 'dialog 5111 end 1' \
            'dialog 5100 open "Target Setup"' 'dialog 5100 end 1'; do
  grep -qxF "$line" "$work/ui" || fail "no '$line' in the dialog journal: $(cat "$work/ui")"
done
options=$(find "$work/p" -name demo_.ozd)
[ -n "$options" ] || fail "no project option file"
grep -q '^SYSCFG = ' "$options" || fail "the settings dialog's OK saved no SYSCFG: $(cat "$options")"
grep -q '^CACHE_MEM = 1' "$options" || fail "no CACHE_MEM key: $(cat "$options")"
exit $status
