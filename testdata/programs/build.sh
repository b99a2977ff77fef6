#!/usr/bin/env bash
# Rebuilds the Intel HEX files of the sample programs from their C sources with sdcc.
# Code starts at 0x0100 so that the bytes 0x7B-0x82 stay free for the debug vector of the synthetic chips.
# pdata.c uses the medium model (variables in paged external RAM), its page at 0x0300 so that P2 is not
# left zero.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for src in "$here"/*.c; do
    name="$(basename "$src" .c)"
    case "$name" in
    pdata) model=(--model-medium --xram-loc 0x0300) ;;
    *) model=(--model-small) ;;
    esac
    sdcc -mmcs51 "${model[@]}" -Wl-bGSINIT0=0x0100 -o "$work/$name.ihx" "$src"
    cp "$work/$name.ihx" "$here/$name.hex"
done
