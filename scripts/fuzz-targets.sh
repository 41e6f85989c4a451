# The libFuzzer targets and their fuzz build, shared by scripts/fuzz and
# scripts/fuzz-campaign (sourced, not run). Each target has a seed corpus
# and a folder of regression inputs (past findings) in the tree; both are
# replayed whole before any fuzzing.

# target, binary under build-fuzz/, seed corpus, regressions, longest input,
# executions of a deterministic run
fuzz_targets=(
  "qc_text_fuzzer core/fuzz-fuzz/qc_text_fuzzer core/fuzz/corpus/qc_text core/fuzz/regressions/qc_text 512 400000"
  "qc_ops_fuzzer core/fuzz-fuzz/qc_ops_fuzzer core/fuzz/corpus/qc_ops core/fuzz/regressions/qc_ops 256 400000"
  "region_fuzzer core/fuzz-fuzz/region_fuzzer core/fuzz/corpus/region core/fuzz/regressions/region 300 40000"
  "key_decoder_fuzzer platform/console/fuzz-fuzz/key_decoder_fuzzer platform/console/fuzz/corpus platform/console/fuzz/regressions 1024 800000"
  "resource_script_fuzzer platform/windowing/fuzz-fuzz/resource_script_fuzzer platform/windowing/fuzz/corpus platform/windowing/fuzz/regressions 2048 400000"
  "framebuffer_fuzzer platform/graphics/fuzz-fuzz/framebuffer_fuzzer platform/graphics/fuzz/corpus platform/graphics/fuzz/regressions 300 200000"
)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

# Fills the array `chosen` with the entries of the named targets (all of them
# when no name is given); exits with status 2 on an unknown name.
choose_fuzz_targets() {
  chosen=()
  local name entry
  for name in "$@"; do
    if ! printf '%s\n' "${fuzz_targets[@]}" | grep -q "^$name "; then
      echo "unknown fuzz target: $name" >&2
      exit 2
    fi
  done
  for entry in "${fuzz_targets[@]}"; do
    name="${entry%% *}"
    if [ "$#" -eq 0 ] || [[ " $* " == *" $name "* ]]; then chosen+=("$entry"); fi
  done
}

# Builds the chosen targets with clang into build-fuzz/.
build_fuzz_targets() {
  scripts/install-deps clang libclang-rt-14-dev
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTESSARY_FUZZ=ON -DTESSARY_COMPONENTS="core;platform/console;platform/windowing;platform/graphics" \
    >/dev/null
  local names=() entry
  for entry in "${chosen[@]}"; do names+=("${entry%% *}"); done
  cmake --build build-fuzz -j"$(nproc)" --target "${names[@]}"
}

# The seed and regression inputs of a target, one path a line, in name order.
fuzz_inputs() {
  local seeds="$1" regressions="$2"
  find "$seeds" "$regressions" -type f ! -name '.*' 2>/dev/null | LC_ALL=C sort
}

# "3m05s" for a number of seconds.
format_duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
