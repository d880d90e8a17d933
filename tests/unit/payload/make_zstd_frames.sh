#!/usr/bin/env bash
# make_zstd_frames.sh OUTDIR TEXT: zstd frames for the decoder's tests, written by the zstd tool.
# The zero-filled ones are streamed (no size known), so that their frame headers keep the window
# they were made with.
set -euo pipefail
out=$1
text=$2
mkdir -p "$out"
cp "$text" "$out/text"
zstd -q -19 --zstd=wlog=23 -c "$text" >"$out/text_19"
zstd -q -1 -c "$text" >"$out/text_1"
zstd -q -3 --no-check -c "$text" >"$out/text_unchecked"
head -c 20971520 /dev/zero | zstd -q -1 --long=24 -c >"$out/zeros_window_24"
head -c 41943040 /dev/zero | zstd -q -1 --long=26 -c >"$out/zeros_window_26"
