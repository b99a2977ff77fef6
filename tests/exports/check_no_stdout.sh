#!/usr/bin/env bash
# The library never writes to standard output, which belongs to the program that loads it (the IDE
# stand-in prints its own line format there): it uses none of the C library's and iostream's ways to
# reach it. Diagnostics go to the debugger output, the logs or standard error.
# usage: check_no_stdout.sh LIBRARY
set -euo pipefail
lib=$1
stdout_symbols='^(stdout|_IO_2_1_stdout_|printf|vprintf|__printf_chk|__vprintf_chk|puts|putchar|putchar_unlocked|_ZSt4cout|_ZSt5wcout)$'
found=$(nm -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | grep -E "$stdout_symbols" || true)
if [ -n "$found" ]; then
  echo "$lib writes to standard output through:"
  echo "$found"
  exit 1
fi
