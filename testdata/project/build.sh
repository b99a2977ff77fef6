#!/usr/bin/env bash
# Rebuilds the sample project's output with sdcc: Objects/demo.hex (code starts at 0x0100 so that the
# bytes 0x7B-0x82, the synthetic chips' debug vector, stay free) and the listings in Listings/. The build
# runs on a copy of the source in a scratch folder, so the listings name no folder of the machine that
# made them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/demo.c" "$work/"
(cd "$work" && sdcc -mmcs51 --model-small -Wl-bGSINIT0=0x0100 demo.c)
mkdir -p "$here/Objects" "$here/Listings"
cp "$work/demo.ihx" "$here/Objects/demo.hex"
cp "$work/demo.lst" "$work/demo.map" "$here/Listings/"
# The same program in sdcc's default layout, where main lands on the synthetic chips' debug vector: a
# program that a debugger connect must refuse.
mkdir -p "$work/default"
cp "$here/demo.c" "$work/default/"
(cd "$work/default" && sdcc -mmcs51 --model-small demo.c)
cp "$work/default/demo.ihx" "$here/Objects/demo_default_layout.hex"
