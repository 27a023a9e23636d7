#!/usr/bin/env bash
# Root saving into a shared folder (sticky, writable by all, like /tmp) in which another user
# planted links: a link of a stranger is not followed, neither to a file nor to a file that does
# not exist yet; the save ends with "Path/File access error" (exit status 1) and nothing is
# written. Links of
# root itself or of the folder's owner are followed.
set -u
[[ -x "${MORVIK:-}" && -x "${MORVIK_RENDER:-}" ]] || { echo "MORVIK(_RENDER) not set"; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "SKIP: needs root to act as another user"; exit 77; }
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
as_nobody true || { echo "SKIP: cannot become nobody"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1

fail() { echo "FAIL: $*"; exit 1; }

mkdir victim shared
echo "root's secret" >victim/passwd
chmod 600 victim/passwd
chmod 1777 shared
as_nobody ln -s ../victim/passwd shared/pic.tga
as_nobody ln -s ../victim/created.tga shared/new.tga
as_nobody ln -s ../victim shared/dir
before=$(ls -lAR --time-style=+ victim shared)

check_untouched() {
    [[ $(ls -lAR --time-style=+ victim shared) == "$before" ]] || fail "$1: changed: $(ls -lAR victim shared)"
    [[ $(cat victim/passwd) == "root's secret" ]] || fail "$1: the secret was overwritten"
}

for name in shared/pic.tga shared/new.tga shared/dir/made.tga; do
    output=$(timeout 60 "$MORVIK_RENDER" --steps 100 -o "$name" 2>&1)
    status=$?
    [[ $status -eq 1 && $output == "morvik-render: Path/File access error: $name" ]] ||
        fail "morvik-render -o $name: status $status, $output"
    check_untouched "morvik-render -o $name"
done

# morvik finds pic.tga and new.tga for /FPIC and /FNEW whatever their case, and refuses them too.
for name in PIC NEW DIR/MADE; do
    output=$(cd shared && printf 'ab' | timeout 60 "$MORVIK" /T0 "/F$name" 2>"$work/err")
    status=$?
    [[ $status -eq 1 ]] || fail "/F$name: exit status $status"
    grep -qF "Path/File access error in module MORVIKC  at address " <<<"$output" ||
        fail "/F$name: no report in: $output"
    [[ $(cat "$work/err") == "morvik: cannot save $name.TGA: it leads through another user's link in a shared folder" ]] ||
        fail "/F$name: standard error: $(cat "$work/err")"
    check_untouched "morvik /F$name"
done

# Followed: root's own link in the shared folder, and the owner's link in a shared folder of
# nobody's.
mkdir real theirs
chmod 1777 theirs
chown nobody theirs
ln -s ../real/root.tga shared/mine.tga
as_nobody ln -s ../real/owner.tga theirs/pic.tga
chmod 777 real
for name in shared/mine.tga theirs/pic.tga; do
    timeout 60 "$MORVIK_RENDER" --steps 100 -o "$name" || fail "morvik-render -o $name refused"
    [[ -L $name ]] || fail "$name is no longer a link"
done
[[ $(stat -c %s real/root.tga) -eq 192018 && $(stat -c %s real/owner.tga) -eq 192018 ]] ||
    fail "followed links: $(ls -l real)"
echo PASS
