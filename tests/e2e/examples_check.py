"""Runs every example command of morvik-render that the README, the documents of doc/ (the
installed README and the two guides), the manual pages and --help show, and checks that each
writes a picture worth looking at.

Usage: examples_check.py MORVIK_RENDER SOURCE_DIR WORK_DIR

A picture is worth looking at when fewer than half of its pixels are at 255 (white: the walk has
not saturated it) and at least 5 % of them are painted (it is not nearly empty). An animation (a
GIF, or numbered frames) must show the walk growing: its last frame is worth looking at, its first
frame has fewer than half of the pixels painted, and at most a tenth of its frames are nearly
black (under 1 % painted). A video's frames are those of the lossless MKV of the same command
(an MP4's and a WebM's pixels are near their stills, not at them), decoded by FFmpeg's ffmpeg. An
example that reads a picture (--from, --info) reads the one that an earlier example of the same
text wrote; --info writes nothing and must succeed. The gallery's pictures in doc/gallery/ must show exactly what the
commands printed beside them write (pixel for pixel and frame for frame).
"""
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys

from PIL import Image, ImageSequence


def readme_commands(path):
    """The morvik-render lines of a Markdown document's sh blocks and the gallery's commands."""
    commands, in_block = [], False
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("```"):
            in_block = line == "```sh"
            continue
        if in_block and re.match(r"(build/)?morvik-render ", line):
            commands.append((os.path.basename(path), line.split("  #")[0].strip()))
        # A row of a gallery table: its pictures and the commands that write them, side by side.
        if re.match(r"\| !\[[^]]*\]\((doc/)?gallery/", line):
            for command in re.findall(r"`(morvik-render [^`]+)`", line):
                commands.append(("%s gallery" % os.path.basename(path), command))
    return commands


def manual_commands(path):
    """The bold command lines of a manual page's EXAMPLES."""
    commands, in_examples = [], False
    for line in open(path, encoding="utf-8"):
        if line.startswith("# "):
            in_examples = line.strip() == "# EXAMPLES"
        found = re.match(r"^\*(morvik-render [^*]+)\*$", line.strip())
        if in_examples and found:
            commands.append((os.path.basename(path), found.group(1).replace("\\", "")))
    return commands


def help_commands(render):
    text = subprocess.run([render, "--help"], capture_output=True, text=True, check=True).stdout
    return [("--help", line.strip()) for line in text.splitlines()
            if line.startswith("  morvik-render ")]


def output_of(args):
    for k, arg in enumerate(args):
        if arg in ("-o", "--output"):
            return args[k + 1]
        if arg.startswith("--output="):
            return arg[len("--output="):]
    raise AssertionError("no -o in %r" % args)


def shares(rgb, blank, white):
    """(painted, white) shares of the pixels of an RGB picture."""
    pixels = list(zip(rgb[0::3], rgb[1::3], rgb[2::3]))
    painted = sum(1 for p in pixels if p != blank) / len(pixels)
    return painted, sum(1 for p in pixels if p == white) / len(pixels)


VIDEOS = (".mp4", ".webm", ".mkv")


def video_frames(name):
    """The RGB bytes of each frame of a video, decoded by ffmpeg."""
    size = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=width,height", "-of", "csv=p=0", name],
        capture_output=True, text=True, check=True).stdout.strip().split(",")
    frame_bytes = int(size[0]) * int(size[1]) * 3
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", name, "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-"], capture_output=True, check=True).stdout
    return [raw[k:k + frame_bytes] for k in range(0, len(raw), frame_bytes)]


def pictures_of(name, palette):
    """The RGB bytes of every picture the file holds (the frames of a GIF or a video)."""
    if name.lower().endswith(VIDEOS):
        return video_frames(name)
    if name.lower().endswith(".raw"):
        data = open(name, "rb").read()
        return [b"".join(bytes(palette[i]) for i in data)]
    image = Image.open(name)
    if name.lower().endswith(".gif"):
        return [frame.convert("RGB").tobytes() for frame in ImageSequence.Iterator(image)]
    return [image.convert("RGB").tobytes()]


def picture_read(args):
    """The picture that --from or --info names, or None."""
    for k, arg in enumerate(args[:-1]):
        if arg in ("--from", "--info"):
            return args[k + 1]
    return None


# Where each example's picture was written: (source, name) to its folder.
written = {}


def check(source, command, render, work):
    """Runs the command in a folder of its own under work; true when its picture passes."""
    args = shlex.split(command)[1:]
    work = os.path.join(work, str(len([d for d in os.listdir(work) if d.isdigit()])))
    os.makedirs(work)
    read = picture_read(args)
    if read is not None:
        assert (source, read) in written, "%s: %s reads %s, which no example before it writes" % (
            source, command, read)
        shutil.copy(os.path.join(written[(source, read)], read), os.path.join(work, read))
    if "--info" in args:
        run = subprocess.run([render, *args], cwd=work, capture_output=True, text=True)
        assert run.returncode == 0, "%s: %s failed: %s" % (source, command, run.stderr)
        print("%-18s %-70s: ok" % (source, command))
        return True
    output = output_of(args)
    directory = os.path.dirname(output)
    if directory:
        os.makedirs(os.path.join(work, directory), exist_ok=True)
    run = subprocess.run([render, "--quiet", *args], cwd=work, capture_output=True, text=True)
    assert run.returncode == 0, "%s: %s failed: %s" % (source, command, run.stderr)
    written[(source, output)] = work
    palette = palette_of(render, work, args)
    blank, white = palette[0], palette[255]
    if "%" in output:
        names = sorted(glob.glob(os.path.join(work, re.sub(r"%0?\d*d", "*", output))))
        frames = [pictures_of(name, palette)[0] for name in names]
    elif output.lower().endswith(VIDEOS):
        lossless = os.path.splitext(output)[0] + "-lossless.mkv"
        again = [lossless if arg == output else arg for arg in args]
        subprocess.run([render, "--quiet", *again], cwd=work, check=True)
        frames = pictures_of(os.path.join(work, lossless), palette)
    else:
        frames = pictures_of(os.path.join(work, output), palette)
    if "--cycle" in args:
        frames = frames[:1]  # one picture whose colours turn: its first frame is the still's
    measured = [shares(frame, blank, white) for frame in frames]
    painted, whites = measured[-1]
    problems = []
    if whites >= 0.5:
        problems.append("%.0f %% of the pixels are white" % (100 * whites))
    if painted < 0.05:
        problems.append("only %.1f %% of the pixels are painted" % (100 * painted))
    if len(frames) > 1:
        if measured[0][0] >= 0.5:
            problems.append("the first frame already paints %.0f %%" % (100 * measured[0][0]))
        black = sum(1 for p, _ in measured if p < 0.01)
        if black > len(frames) / 10:
            problems.append("%d of %d frames are nearly black" % (black, len(frames)))
    verdict = "; ".join(problems) or "ok"
    print("%-18s %-70s painted %3.0f %%, white %3.0f %%%s: %s" % (
        source, command, 100 * painted, 100 * whites,
        ", %d frames" % len(frames) if len(frames) > 1 else "", verdict))
    return not problems


# The options that say what to write and how, not which colours: left out of the palette's probe
# (a sheet's among them, so that the probe is one picture).
OUTPUT_OPTIONS = {"-o", "--output", "--steps", "--frames", "--spacing", "--fps", "--hold", "--scale",
                  "--sheet", "--vary", "--cell-scale", "-j", "--jobs", "--cycle"}
OUTPUT_FLAGS = {"--stats", "--quiet", "--raw"}


def palette_of(render, work, args):
    """The colours of every index in the command's pictures, read from a blank PNG painted with
    the same colour options."""
    kept, k = [], 0
    while k < len(args):
        name = args[k].split("=")[0]
        if name in OUTPUT_OPTIONS:
            k += 1 if "=" in args[k] else 2
            continue
        if name not in OUTPUT_FLAGS:
            kept.append(args[k])
        k += 1
    probe = os.path.join(work, "palette-probe.png")
    subprocess.run([render, *kept, "--steps", "0", "-o", probe], cwd=work, check=True)
    colours = Image.open(probe).getpalette()[:768]
    os.remove(probe)
    return [tuple(colours[3 * k:3 * k + 3]) for k in range(256)]


def main():
    render, source_dir, work = sys.argv[1:4]
    commands = readme_commands(os.path.join(source_dir, "README.md"))
    # The README that the package installs for users, and the guides.
    for document in sorted(glob.glob(os.path.join(source_dir, "doc", "*.md"))):
        commands += readme_commands(document)
    for page in sorted(glob.glob(os.path.join(source_dir, "doc", "*.scd"))):
        commands += manual_commands(page)
    commands += help_commands(render)
    assert commands, "no example commands found"
    runs = os.path.join(work, "runs")
    os.makedirs(runs)
    good = [check(source, command, render, runs) for source, command in commands]
    for k, (source, command) in enumerate(commands):
        if source.endswith("gallery"):
            output = output_of(shlex.split(command))
            kept = os.path.join(source_dir, "doc", "gallery", output)
            made = os.path.join(runs, str(k), output)
            # The pixels, not the bytes: an encoder may change without changing a picture.
            palette = palette_of(render, runs, shlex.split(command)[1:])
            if pictures_of(kept, palette) != pictures_of(made, palette):
                print("doc/gallery/%s is not what `%s` writes" % (output, command))
                good.append(False)
    print("%d example commands, %d worth looking at" % (len(commands), sum(good[:len(commands)])))
    sys.exit(0 if all(good) else 1)


main()
