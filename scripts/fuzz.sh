#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into build-fuzz/ (AddressSanitizer and UBSan) and runs
# each for the given time. Usage: scripts/fuzz.sh [seconds]   (default 60 for each harness)
# What a run finds goes to build-fuzz/corpus/<harness>/, which later runs start from; the seeds
# in fuzz/corpus/ are only read. A failing input is written to build-fuzz/<harness>-crash-*,
# and `build-fuzz/fuzz/<harness>_fuzz FILE` runs it again.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "usage: $0 [seconds]" >&2; exit 2; }
"$root/scripts/setup.sh" test
dir="$root/build-fuzz"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
cmake -S "$root" -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVIK_FUZZ=ON -DMORVIK_WERROR="$werror" >/dev/null
harnesses=(option_parser render_options recipe terminal_keys)
cmake --build "$dir" --parallel "$(nproc)" --target "${harnesses[@]/%/_fuzz}"

for harness in "${harnesses[@]}"; do
    corpus="$dir/corpus/$harness"
    log="$dir/$harness.log"
    mkdir -p "$corpus"
    echo "fuzzing $harness for $seconds s"
    if ! "$dir/fuzz/${harness}_fuzz" -max_total_time="$seconds" -timeout=10 \
        -dict="$root/fuzz/$harness.dict" -artifact_prefix="$dir/$harness-" \
        -print_final_stats=1 "$corpus" "$root/fuzz/corpus/$harness" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "FAIL: ${harness}_fuzz found a failing input (log: $log)" >&2
        exit 1
    fi
    grep -E '^Done |^stat::new_units_added' "$log" || true
    echo "$harness: $(find "$corpus" -type f | wc -l) inputs in build-fuzz/corpus/$harness"
done
