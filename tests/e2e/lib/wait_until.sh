# wait_until SECONDS COMMAND...: polls until the command succeeds; fails (status 1) when it has not
# by then. Usage: source "$(dirname "$0")/lib/wait_until.sh"
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}
