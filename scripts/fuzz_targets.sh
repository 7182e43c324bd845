# Sourced by scripts/fuzz and scripts/test (from the repository's root): the clang build of the
# libFuzzer targets in fuzz/ and how each runs.

source scripts/compiler_cache.sh

# Configures build/fuzz (clang, ASan + UBSan, bitmap cap lowered to 64 MiB, warnings as errors,
# ccache when present) and builds the given targets, or all of them with the clone check.
fuzz_build() {
  local flags="-fsanitize=fuzzer-no-link -DKOPTRA_MAX_BITMAP_BYTES=0x4000000"
  compiler_cache
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DKOPTRA_WERROR=ON \
    -DKOPTRA_SANITIZE=ON -DKOPTRA_FUZZ=ON -DKOPTRA_CLONES_CHECK=ON -DKOPTRA_GUI=OFF -DKOPTRA_TESTS=OFF \
    -DKOPTRA_BENCH=OFF >/dev/null
  if [ $# -gt 0 ]; then cmake --build build/fuzz --target "$@"; else cmake --build build/fuzz; fi
}

# Sets `targets` to the named targets (with or without "_fuzz"), or to every target in fuzz/.
fuzz_targets() {
  targets=()
  local name source
  for name in "$@"; do
    name=${name%_fuzz}_fuzz
    [ -f "fuzz/$name.cpp" ] || { echo "fuzz: no target $name in fuzz/" >&2; return 2; }
    targets+=("$name")
  done
  if [ $# -eq 0 ]; then
    for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
  fi
}

# Runs TARGET with the given options and inputs (a corpus folder first, if any) and then its
# seeds: tests/data/<format>/, every folder there for the dispatcher. Memory blow-ups count as
# findings. Log in build/fuzz/<target>.log, findings in build/fuzz/<target>-*.
fuzz_run() {
  local target=$1 format=${1%_fuzz}
  shift
  local seeds=() options=()
  if [ "$format" = image_file ]; then
    for d in tests/data/*/; do seeds+=("${d%/}"); done
  elif [ -d "tests/data/$format" ]; then
    seeds+=("tests/data/$format")
  fi
  # Documents reach twice the data.xml cap of fuzz/kpd_fuzz.cpp (1 MiB), so inputs pass it.
  case $format in kpd | legacy) options+=(-max_len=2097152) ;; esac
  # Text images reach twice the readers' 2 MiB window, so inputs past it are tried.
  case $format in xbm | xpm) options+=(-max_len=4194304) ;; esac
  # The memory limit is for the target's own memory: ASan's quarantine of freed blocks (256 MiB
  # by default) would fill half of it over a long run and end it with no input to blame.
  ASAN_OPTIONS=quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS} \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build/fuzz/fuzz/$target" -print_final_stats=1 -rss_limit_mb=512 -malloc_limit_mb=256 \
    -artifact_prefix="build/fuzz/$target-" "${options[@]}" "$@" "${seeds[@]}" >"build/fuzz/$target.log" 2>&1
}

# Runs RUN TARGET (a function) for every target in `targets`, at most one per core, and reports
# each as it ends; fails when any failed.
fuzz_run_all() {
  local run=$1 target
  for target in "${targets[@]}"; do
    rm -f "build/fuzz/$target.failed"
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
    if "$run" "$target"; then
      echo "fuzz: $target: nothing found ($(grep -o 'stat::number_of_executed_units: [0-9]*' "build/fuzz/$target.log" | tail -1))"
    else
      echo "fuzz: $target found a problem (see build/fuzz/$target.log and build/fuzz/$target-*)"
      touch "build/fuzz/$target.failed"
    fi &
  done
  wait
  for target in "${targets[@]}"; do [ ! -e "build/fuzz/$target.failed" ] || return 1; done
}
