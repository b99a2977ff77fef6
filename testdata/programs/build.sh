#!/usr/bin/env bash
# Rebuilds the Intel HEX files of the sample programs from their C sources with sdcc.
# Code starts at 0x0100 so that the bytes 0x7B-0x82 stay free for the debug vector of the synthetic chips.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for src in "$here"/*.c; do
    name="$(basename "$src" .c)"
    sdcc -mmcs51 --model-small -Wl-bGSINIT0=0x0100 -o "$work/$name.ihx" "$src"
    cp "$work/$name.ihx" "$here/$name.hex"
done
