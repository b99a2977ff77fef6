#!/bin/sh
# expect_violations.sh CHECKER TREE EXPECTED: the layer checker refuses TREE, naming exactly the lines of
# EXPECTED.
out=$(python3 "$1" "$2")
status=$?
printf '%s\n' "$out" | diff -u "$3" - || exit 1
[ "$status" -eq 1 ] || { echo "exit status $status where 1 was expected"; exit 1; }
