"""Checks a video of morvik-render against the still pictures of its frames, with FFmpeg's own
programs as the independent decoder.

Usage: video_check.py VIDEO CODEC FPS BOUND STILL...
  CODEC  the codec ffprobe must name (h264, vp9, ffv1)
  FPS    the frame rate asked for: the video holds one frame for each still and lasts
         frames / FPS seconds
  BOUND  "exact": every decoded frame is its still, byte for byte, in RGB; else a number of
         decibels that each frame's PSNR against its still must pass
The video's pictures are the stills' size, or one more column or row where the still's side is
odd and the codec stores yuv420p in blocks of two: that column or row repeats the last one.
Prints one line per problem and exits 1 when there is any.
"""
import json
import math
import subprocess
import sys

from PIL import Image


def probe(video):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
         "-show_entries", "stream=codec_name,width,height,pix_fmt,nb_read_frames,avg_frame_rate"
         ":format=duration", "-of", "json", video],
        check=True, capture_output=True, text=True).stdout
    info = json.loads(out)
    return info["streams"][0], float(info["format"]["duration"])


def decoded_frames(video, width, height):
    raw = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
        check=True, capture_output=True).stdout
    size = width * height * 3
    return [raw[k:k + size] for k in range(0, len(raw), size)]


def padded(still, width, height):
    """The still's RGB bytes at the video's size, its last column and row repeated."""
    canvas = Image.new("RGB", (width, height))
    canvas.paste(still, (0, 0))
    if width > still.width:
        canvas.paste(still.crop((still.width - 1, 0, still.width, still.height)),
                     (still.width, 0))
    if height > still.height:
        canvas.paste(canvas.crop((0, still.height - 1, width, still.height)), (0, still.height))
    return canvas.tobytes()


def psnr(a, b):
    squared = sum((x - y) * (x - y) for x, y in zip(a, b))
    return math.inf if squared == 0 else 10 * math.log10(255 * 255 * len(a) / squared)


def main():
    video, codec, fps, bound = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    stills = [Image.open(name).convert("RGB") for name in sys.argv[5:]]
    problems = []
    stream, duration = probe(video)
    width, height = stream["width"], stream["height"]
    want_width, want_height = stills[0].width, stills[0].height
    if codec == "h264":
        want_width, want_height = want_width + want_width % 2, want_height + want_height % 2
    if stream["codec_name"] != codec:
        problems.append(f"codec {stream['codec_name']}, not {codec}")
    if (width, height) != (want_width, want_height):
        problems.append(f"{width}x{height}, not {want_width}x{want_height}")
    if int(stream["nb_read_frames"]) != len(stills):
        problems.append(f"{stream['nb_read_frames']} frames, not {len(stills)}")
    if stream["avg_frame_rate"] != f"{fps}/1":
        problems.append(f"frame rate {stream['avg_frame_rate']}, not {fps}")
    if abs(duration - len(stills) / fps) > 0.5 / fps:
        problems.append(f"lasts {duration} s, not {len(stills)} / {fps}")
    if problems:
        print(f"{video}: " + "; ".join(problems))
        return 1
    frames = decoded_frames(video, width, height)
    lowest = math.inf
    for k, (frame, still) in enumerate(zip(frames, stills), start=1):
        expected = padded(still, width, height)
        if bound == "exact":
            if frame != expected:
                problems.append(f"frame {k} differs from its still")
            continue
        value = psnr(frame, expected)
        lowest = min(lowest, value)
        if value < float(bound):
            problems.append(f"frame {k}: PSNR {value:.1f} dB, under {bound}")
    for problem in problems:
        print(f"{video}: {problem}")
    if not problems:
        print(f"{video}: {len(frames)} frames {width}x{height}, "
              + ("each its still" if bound == "exact" else f"PSNR {lowest:.1f} dB at least"))
    return 1 if problems else 0


sys.exit(main())
