#!/bin/sh
# check-pe.sh OBJDUMP PE32|PE32+ FILE: the file is of that kind and imports no MinGW runtime DLL.
set -eu
objdump=$1 want=$2 file=$3
dump=$("$objdump" -p "$file")
magic=$(printf '%s\n' "$dump" | sed -n 's/^Magic[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))$/\1/p')
if [ "$magic" != "$want" ]; then
  echo "$file: $magic, not $want" >&2
  exit 1
fi
imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "$file: $magic; imports:" $imports
bad=$(printf '%s\n' "$imports" | grep -iE '^(libstdc\+\+|libgcc|libwinpthread|zlib|libzip|libpugixml|libgtest|libgmock)' || true)
if [ -n "$bad" ]; then
  echo "$file needs MinGW or third-party DLLs beside it:" $bad >&2
  exit 1
fi
