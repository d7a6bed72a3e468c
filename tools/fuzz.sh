#!/usr/bin/env bash
# Builds every libFuzzer target (kestrune_fuzz_target in the tests' Fuzz.cmake files) with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/ and runs each in turn, starting
# from its committed seeds (corpus/) and the inputs that once failed (regressions/). The fuzzing
# time is FUZZ_TOTAL_SECONDS (default 150) shared evenly by the targets, or FUZZ_SECONDS per
# target when that is set; each target adds a few seconds of start-up. Everything a run writes
# stays in build-fuzz/: the grown corpus in corpus/NAME, an input that crashes, leaks or times
# out in artifacts/NAME. Such an input goes, once its fault is mended, into the target's
# regressions/ folder, which the library's GoogleTest binary replays in every build
# (FuzzReplay.*).
# FUZZ_TARGETS="name ..." runs only those targets. Without clang it fails: ./run installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found; the fuzz targets need clang (Debian packages clang and libclang-rt-14-dev, which ./run installs)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S "$top" -B build-fuzz -G Ninja -DKESTRUNE_FUZZ=ON \
  -DKESTRUNE_SANITIZE=address,undefined -DKESTRUNE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# One line per target: name, data folder (corpus/, regressions/), longest input; tab-separated.
list=build-fuzz/fuzz/targets.txt
names=()
declare -A data_of max_len_of
while IFS=$'\t' read -r name data max_len; do
  [ -n "$name" ] || continue
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  names+=("$name")
  data_of[$name]=$data
  max_len_of[$name]=$max_len
done < "$list"
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no targets to run"
  exit 1
fi
cmake --build build-fuzz -j 2 --target "${names[@]/%/_fuzz}"
seconds=${FUZZ_SECONDS:-$(( ${FUZZ_TOTAL_SECONDS:-150} / ${#names[@]} ))}
[ "$seconds" -ge 1 ] || seconds=1

# The decoder also starts from the first kilobytes of the shared conformance streams, when
# they are there (behind a chunk-size byte, as its entry reads them).
seed_decoder_from_shared() {
  local corpus=$1 seeds="${KESTRUNE_SHARED_DIR:-$top/../shared}/testdata/mp3-conformance"
  [ -d "$seeds" ] || return 0
  for f in "$seeds"/robustness/* "$seeds"/iso11172-4/*.bit "$seeds"/mpeg2-lsf/*.bit; do
    [ -f "$f" ] || continue
    case "$f" in *.pcm) continue ;; esac
    local name
    name=$(basename "$f")
    [ -f "$corpus/$name" ] || { printf '\x05'; head -c 6000 "$f"; } > "$corpus/$name"
  done
}

status=0
summary=()
started=$SECONDS
for name in "${names[@]}"; do
  data=${data_of[$name]}
  corpus=build-fuzz/corpus/$name
  artifacts=build-fuzz/artifacts/$name
  log=build-fuzz/fuzz/$name.log
  mkdir -p "$corpus" "$artifacts"
  [ "$name" = mpeg_audio_decoder ] && seed_decoder_from_shared "$corpus"
  inputs=("$corpus" "$data/corpus")
  [ -d "$data/regressions" ] && inputs+=("$data/regressions")
  echo "== fuzz $name for ${seconds}s"
  result=ok
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/${name}_fuzz" "${inputs[@]}" -artifact_prefix="$artifacts/" \
    -max_total_time="$seconds" -max_len="${max_len_of[$name]}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 >"$log" 2>&1 || result=FAILED
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
  line="$name: ${runs:-?} runs, ${rate:-?} exec/s, ${cov:-cov: ?} edges: $result"
  summary+=("$line")
  if [ "$result" != ok ]; then
    status=1
    tail -n 40 "$log"
    echo "fuzz: $name failed; the input is in $top/$artifacts/, the whole log in $top/$log"
  fi
done
echo "== fuzz summary ($((SECONDS - started))s of fuzzing)"
printf '  %s\n' "${summary[@]}"
exit "$status"
