#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each briefly, seeded with the shared MP3 test streams when they are there
# (KESTRUNE_SHARED_DIR, default ../shared beside the checkout). Everything it writes stays in
# build-fuzz/: the corpus in corpus/, the inputs that crash or time out in artifacts/. Skips
# quietly when clang is missing. FUZZ_SECONDS overrides the run time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S "$top" -B build-fuzz -G Ninja -DKESTRUNE_FUZZ=ON \
  -DKESTRUNE_SANITIZE=address,undefined -DKESTRUNE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j 2 --target mpeg_audio_decoder_fuzz

corpus=build-fuzz/corpus/mpeg_audio_decoder
artifacts=build-fuzz/artifacts/mpeg_audio_decoder
mkdir -p "$corpus" "$artifacts"
seeds="${KESTRUNE_SHARED_DIR:-$top/../shared}/testdata/mp3-conformance"
if [ ! -d "$seeds" ]; then
  echo "fuzz: no seed streams in $seeds; starting from an empty corpus"
else
  # Small streams and the first kilobytes of the larger ones, with a leading chunk-size byte.
  for f in "$seeds"/robustness/* "$seeds"/iso11172-4/*.bit "$seeds"/mpeg2-lsf/*.bit; do
    case "$f" in *.pcm) continue ;; esac
    name=$(basename "$f")
    [ -f "$corpus/$name" ] || { printf '\x05'; head -c 6000 "$f"; } > "$corpus/$name"
  done
fi
status=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build-fuzz/tests/mpeg_audio_decoder_fuzz "$corpus" -artifact_prefix="$artifacts/" \
  -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  2>&1 | tail -n 12 || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz: failed; the input that failed is in $top/$artifacts/"
fi
exit "$status"
