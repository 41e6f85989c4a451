# The libFuzzer targets and their fuzz build, shared by scripts/fuzz and
# scripts/fuzz-campaign (sourced, not run). Each target has a seed corpus
# and a folder of regression inputs (past findings) in the tree; both are
# replayed whole before any fuzzing.

# target, its fuzz folder, its seed corpus within that folder, longest input,
# executions of a deterministic run. The regression inputs lie in the fuzz
# folder's "regressions", arranged as the corpus is.
fuzz_targets=(
  "qc_text_fuzzer core/fuzz corpus/qc_text 512 400000"
  "qc_ops_fuzzer core/fuzz corpus/qc_ops 256 400000"
  "region_fuzzer core/fuzz corpus/region 300 20000"
  "cover_fuzzer core/fuzz corpus/cover 1024 20000"
  "mode_fuzzer core/fuzz corpus/mode 512 1000"
  "real_mode_fuzzer core/fuzz corpus/real_mode 512 1000"
  "key_decoder_fuzzer platform/console/fuzz corpus 1024 800000"
  "resource_script_fuzzer platform/windowing/fuzz corpus 2048 200000"
  "framebuffer_fuzzer platform/graphics/fuzz corpus 300 200000"
  # The readers take longer inputs: room for GeometryCollections past their
  # depth limit (65 of them take 2.9 KB) and for long lines and words.
  "text_outline_fuzzer cli/fuzz corpus/text_outline 16384 200000"
  "geojson_outline_fuzzer cli/fuzz corpus/geojson_outline 16384 200000"
  "geojson_stream_fuzzer cli/fuzz corpus/geojson_stream 16384 100000"
)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

# Sets name, binary (under build-fuzz/), seeds, regressions, max_len and runs
# from one entry of fuzz_targets.
read_fuzz_target() {
  local folder corpus
  read -r name folder corpus max_len runs <<<"$1"
  binary="$folder-fuzz/$name"
  seeds="$folder/$corpus"
  regressions="$folder/${corpus/corpus/regressions}"
}

# Fills the array `chosen` with the entries of the named targets, in the
# order named (all of them, in the table's order, when no name is given);
# exits with status 2 on an unknown name.
choose_fuzz_targets() {
  chosen=()
  local name entry
  if [ "$#" -eq 0 ]; then
    chosen=("${fuzz_targets[@]}")
    return
  fi
  for name in "$@"; do
    entry="$(printf '%s\n' "${fuzz_targets[@]}" | grep "^$name " || true)"
    if [ -z "$entry" ]; then
      echo "unknown fuzz target: $name" >&2
      exit 2
    fi
    chosen+=("$entry")
  done
}

# Builds the chosen targets with clang into build-fuzz/, warnings as errors
# when TESSARY_WERROR=ON (as .ci/run sets it). Paths inside the
# tree are written relative to it (in failed checks, for one), so that the
# binaries are laid out alike wherever the tree lies and a run from a fixed
# seed repeats in any clone.
build_fuzz_targets() {
  scripts/install-deps clang libclang-rt-14-dev
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$PWD/=" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$PWD/=" \
    -DTESSARY_FUZZ=ON -DTESSARY_WERROR="${TESSARY_WERROR:-OFF}" \
    -DTESSARY_COMPONENTS="core;platform/console;platform/windowing;platform/graphics;cli" >/dev/null
  local names=() entry
  for entry in "${chosen[@]}"; do names+=("${entry%% *}"); done
  cmake --build build-fuzz -j"$(nproc)" --target "${names[@]}"
}

# The seed and regression inputs of the target read last, one path a line, in
# name order.
fuzz_inputs() { find "$seeds" "$regressions" -type f ! -name '.*' | LC_ALL=C sort; }

# "3m05s" for a number of seconds.
format_duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
