#!/usr/bin/env bash
# The time of morvik-render's videos beside the GIF of the same frames, whole runs from start to
# exit, on the processors given (taskset): the classic surface at --scale 3 with 100 frames, and
# 1920 x 1080 with 60 frames. Each pair runs in turn (video, GIF, video, GIF ...), and the median
# of RUNS pairs is printed with the ratio video / GIF.
# Usage: bench/video_vs_gif.sh [CPUS [RUNS]]   (CPUS as taskset -c takes them, default 0,1)
set -euo pipefail
render=${MORVIK_RENDER:-$(cd "$(dirname "$0")/.." && pwd)/build/morvik-render}
cpus=${1:-0,1}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# seconds COMMAND...: the wall time of one run.
seconds() {
    local start end
    start=$(date +%s%N)
    taskset -c "$cpus" "$render" --quiet "$@" >/dev/null
    end=$(date +%s%N)
    echo "$(((end - start) / 1000))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# compare LABEL ARGS...: each video format beside the GIF, with ARGS and -o.
compare() {
    local label=$1 format k
    shift
    for format in mp4 webm mkv; do
        local video=() gif=() ratios=()
        for ((k = 0; k < runs; k++)); do
            video+=("$(seconds "$@" -o "$work/walk.$format")")
            gif+=("$(seconds "$@" -o "$work/walk.gif")")
            ratios+=("$(awk -v a="${video[k]}" -v b="${gif[k]}" 'BEGIN { printf "%.3f", a / b }')")
        done
        printf '%-28s %-4s %7.3f s   gif %7.3f s   ratio %s (median of %d)\n' "$label" "$format" \
            "$(printf '%s\n' "${video[@]}" | median | awk '{ print $1 / 1e6 }')" \
            "$(printf '%s\n' "${gif[@]}" | median | awk '{ print $1 / 1e6 }')" \
            "$(printf '%s\n' "${ratios[@]}" | median)" "$runs"
    done
}

echo "processors $cpus"
compare "320x200 --scale 3, 100" --steps 2M --scale 3
compare "1920x1080, 60" --size 1920x1080 --steps 65M --frames 60
