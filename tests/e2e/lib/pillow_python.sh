# Sets $python to a python3 with Pillow to decode pictures: the system's python3, where a python3
# earlier on the PATH lacks it; without one the test is skipped (status 77).
# Usage: source "$(dirname "$0")/lib/pillow_python.sh"
python=
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import PIL' 2>/dev/null; then python=$candidate && break; fi
done
[[ -n "$python" ]] || { echo "skip: no python3 with Pillow (python3-pil)"; exit 77; }
