#!/usr/bin/env bash
# usage: check_exports.sh LIBRARY EXPECTED_LIST
set -euo pipefail
lib=$1 expected=$2
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort -u)
want=$( (grep -v '^#' "$expected" || true) | sed '/^$/d' | sort -u)
if [ "$actual" != "$want" ]; then
  echo "exports differ from $expected:"
  diff <(echo "$want") <(echo "$actual") || true
  exit 1
fi
