#!/usr/bin/env bash
# What a save keeps of the file it replaces: its owner, group and permission bits (root saving
# over another user's file, or in a folder whose group new files take; a user who is no root
# saving over a file of another group of theirs, or over another user's file of a group of
# theirs); all its names (a file with a second name is
# written in place, cut to the picture's length); and a writable file in a folder that takes no
# new file is saved over in place as well.
set -u
[[ -x "${MORVIK:-}" && -x "${MORVIK_RENDER:-}" ]] || { echo "MORVIK(_RENDER) not set"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1

fail() { echo "FAIL: $*"; exit 1; }

# Root writes every folder: the closed folder is tried as nobody.
as_user() { "$@"; }
if [[ $(id -u) -eq 0 ]]; then
    as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
    as_user true || { echo "SKIP: root cannot become nobody"; exit 77; }
fi

printf 'ab' | timeout 60 "$MORVIK" /T0 /FPIC >/dev/null 2>&1 || fail "first save"
mv PIC.TGA picture
save() { printf 'ab' | timeout 60 "$MORVIK" /T0 "/F$1" 2>&1; }

# A second name: both names show the new picture, and the file is the same one, cut short.
head -c 300000 /dev/zero >PIC.TGA
ln PIC.TGA OTHER.TGA
inode=$(stat -c %i PIC.TGA)
output=$(save PIC) || fail "hard link: exit status $?"
grep -q "Saved file as PIC.TGA" <<<"$output" || fail "hard link: $output"
cmp -s PIC.TGA picture && cmp -s OTHER.TGA picture || fail "hard link: $(ls -li)"
[[ $(stat -c %i PIC.TGA) == "$inode" ]] || fail "hard link: the name now holds another file"

# A folder closed to new files, a writable file in it.
mkdir SHUT
head -c 300000 /dev/zero >SHUT/PIC.TGA
chmod 666 SHUT/PIC.TGA
chmod 555 SHUT
output=$(printf 'ab' | as_user timeout 60 "$MORVIK" /T0 /FSHUT/PIC 2>&1) ||
    fail "closed folder: exit status $?"
grep -q "Saved file as SHUT/PIC.TGA" <<<"$output" || fail "closed folder: $output"
cmp -s SHUT/PIC.TGA picture || fail "closed folder: $(ls -l SHUT)"
[[ $(ls -A SHUT) == PIC.TGA ]] || fail "closed folder: left behind: $(ls -A SHUT)"
as_user timeout 60 "$MORVIK_RENDER" --steps 10 -o SHUT/PIC.TGA || fail "closed folder: render"
[[ $(stat -c %s SHUT/PIC.TGA) -eq 192018 ]] || fail "closed folder: render wrote $(ls -l SHUT)"

# Root saving over another user's file leaves it theirs.
if [[ $(id -u) -eq 0 ]]; then
    cp picture THEIRS.TGA
    chown nobody:nogroup THEIRS.TGA
    chmod 640 THEIRS.TGA
    timeout 60 "$MORVIK_RENDER" --steps 10 -o THEIRS.TGA || fail "owner: render"
    [[ $(stat -c %U:%G:%a THEIRS.TGA) == nobody:nogroup:640 ]] ||
        fail "owner: $(stat -c %U:%G:%a THEIRS.TGA)"
    cmp -s THEIRS.TGA picture && fail "owner: the picture was not replaced"
    # In a folder whose group new files take, root's file keeps root's group.
    mkdir GROUP
    chgrp nogroup GROUP
    chmod 2775 GROUP
    cp picture GROUP/PIC.TGA
    chgrp root GROUP/PIC.TGA
    timeout 60 "$MORVIK_RENDER" --steps 10 -o GROUP/PIC.TGA || fail "group: render"
    [[ $(stat -c %U:%G GROUP/PIC.TGA) == root:root ]] || fail "group: $(stat -c %U:%G GROUP/PIC.TGA)"
    # A user who is no root saving over their own file of another group of theirs: the new file
    # would take the user's own group, and keeps the replaced file's group and bits instead.
    mkdir OURS
    chown 65534:65534 OURS
    head -c 192018 /dev/zero >OURS/PIC.TGA
    chown 65534:100 OURS/PIC.TGA
    chmod 640 OURS/PIC.TGA
    in_group() { setpriv --reuid=65534 --regid=65534 --groups=100 "$@"; }
    output=$(printf 'ab' | in_group timeout 60 "$MORVIK" /T0 /FOURS/PIC 2>&1) ||
        fail "a user's group: exit status $?"
    grep -q "Saved file as OURS/PIC.TGA" <<<"$output" || fail "a user's group: $output"
    [[ $(stat -c %u:%g:%a OURS/PIC.TGA) == 65534:100:640 ]] ||
        fail "a user's group: $(stat -c %u:%g:%a OURS/PIC.TGA)"
    cmp -s OURS/PIC.TGA picture || fail "a user's group: the picture was not saved"
    [[ $(ls -A OURS) == PIC.TGA ]] || fail "a user's group: left behind: $(ls -A OURS)"
    # A member of the group saving over another user's file that the group may write: the new
    # file cannot be given to that user, and keeps the replaced file's group and bits all the same.
    head -c 192018 /dev/zero >OURS/SHARED.TGA
    chown 0:100 OURS/SHARED.TGA
    chmod 664 OURS/SHARED.TGA
    in_group timeout 60 "$MORVIK_RENDER" --steps 10 -o OURS/SHARED.TGA ||
        fail "a group's file: render"
    [[ $(stat -c %u:%g:%a OURS/SHARED.TGA) == 65534:100:664 ]] ||
        fail "a group's file: $(stat -c %u:%g:%a OURS/SHARED.TGA)"
    timeout 60 "$MORVIK_RENDER" --steps 10 -o ten.tga || fail "a group's file: the picture"
    cmp -s OURS/SHARED.TGA ten.tga || fail "a group's file: the picture was not saved"
fi
echo PASS
