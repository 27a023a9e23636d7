#!/usr/bin/env python3
"""Lays a picture out 2 x 2, as a wallpaper repeats it: tile-2x2.py PICTURE OUT.

A picture of points wraps at its edges, so its four copies meet without a seam. The copies are
taken as they are (an indexed PNG stays indexed, with its palette).
"""
import sys

from PIL import Image

picture = Image.open(sys.argv[1])
width, height = picture.size
tiled = Image.new(picture.mode, (2 * width, 2 * height))
if picture.mode == "P":
    tiled.putpalette(picture.getpalette())
for x in (0, width):
    for y in (0, height):
        tiled.paste(picture, (x, y))
tiled.save(sys.argv[2])
