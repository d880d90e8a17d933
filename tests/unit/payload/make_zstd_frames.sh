#!/usr/bin/env bash
# make_zstd_frames.sh OUTDIR TEXT: zstd frames for the decoder's tests, written by the zstd tool.
# Frames made from a file name their content size, as the packer's do; the streamed ones do not,
# and keep the window they were made with.
set -euo pipefail
out=$1
text=$2
mkdir -p "$out"
cp "$text" "$out/text"
zstd -q -19 --zstd=wlog=23 -c "$text" >"$out/text_19"
zstd -q -1 -c "$text" >"$out/text_1"
zstd -q -3 --no-check -c "$text" >"$out/text_unchecked"
zstd -q -3 -c <"$text" >"$out/text_streamed"
head -c 20971520 /dev/zero >"$out/zeros20"
head -c 41943040 /dev/zero >"$out/zeros40"
# 20 MiB in a 16 MiB window; 40 MiB in one window of its size.
zstd -q -1 --long=24 -c "$out/zeros20" >"$out/zeros_window_24"
zstd -q -1 --long=26 -c "$out/zeros40" >"$out/zeros_window_26"
# 1 MiB streamed with a 32 MiB window: a frame that asks for more than it holds.
head -c 1048576 /dev/zero | zstd -q -1 --zstd=wlog=25 -c >"$out/zeros_streamed_window_25"
rm "$out/zeros20" "$out/zeros40"
