#!/usr/bin/env bash
# usage: check_exports_pe.sh OBJDUMP DLL EXPECTED_LIST POINTER_CODE
# The export table of a Windows DLL (objdump -p) against the list: the C entries as they stand, the
# Itanium names of InitOzmi's overloads in the form a program of Microsoft's compiler looks up, with
# POINTER_CODE for char* (PAD on 32 bits, PEAD on 64).
set -euo pipefail
objdump=$1 dll=$2 expected=$3 ptr=$4
actual=$("$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort -u)
want=$( (grep -v '^#' "$expected" || true) | sed '/^$/d' |
  sed "s/^_Z8InitOzmiPcS_S_S_b\$/?InitOzmi@@YAH${ptr}000_N@Z/; s/^_Z8InitOzmiPc\$/?InitOzmi@@YAH${ptr}@Z/" | sort -u)
if [ -z "$actual" ] || [ "$actual" != "$want" ]; then
  echo "exports of $dll differ from $expected:"
  diff <(echo "$want") <(echo "$actual") || true
  exit 1
fi
