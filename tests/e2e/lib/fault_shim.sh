# Shared set-up of the scripts that run a save under the fault-injection shim.
# Usage: source "$(dirname "$0")/lib/fault_shim.sh"
# Gives: shim_preload PROGRAM (the LD_PRELOAD list for running PROGRAM under the shim).
: "${MORVIK:?path of the morvik program}"
: "${MORVIK_RENDER:?path of the morvik-render program}"
: "${MORVIK_FAULT_SHIM:?path of the fault-injection shim}"
[[ -f "$MORVIK_FAULT_SHIM" ]] || { echo "no shim at $MORVIK_FAULT_SHIM"; exit 1; }

# A program built with AddressSanitizer refuses to start unless the sanitizer's runtime comes
# first among the preloaded libraries; it then hands the calls it intercepts on to the shim.
shim_preload() {
    local runtime
    runtime=$(ldd "$1" | awk '$1 ~ /^libasan\.so/ { print $3 }')
    echo "${runtime:+$runtime:}$MORVIK_FAULT_SHIM"
}
