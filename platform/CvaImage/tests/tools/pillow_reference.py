"""Pillow as the outside reference for the image tests.

  pillow_reference.py write DIR   writes seeded test images in every format
                                  Pillow writes, each with NAME.raw beside it:
                                  the pixels the file holds
  pillow_reference.py read FILE OUT [FILE OUT ...]
                                  decodes each FILE and writes its OUT as raw
                                  pixels

Raw pixels: a text line "width height channels", then the rows.
"""
import sys

import numpy as np
from PIL import Image


def save_raw(image, path):
    if image.mode not in ("L", "RGB"):
        image = image.convert("RGB")
    channels = 1 if image.mode == "L" else 3
    with open(path, "wb") as out:
        out.write(f"{image.width} {image.height} {channels}\n".encode())
        out.write(image.tobytes())


def write(folder):
    random = np.random.default_rng(25)
    y, x = np.mgrid[0:61, 0:83]
    grey = ((x * 3 + y * 2) % 256 + random.integers(0, 8, x.shape)).clip(0, 255).astype(np.uint8)
    rgb = np.stack([grey, (255 - grey), ((x * 7) % 256).astype(np.uint8)], axis=2)
    images = {"grey": Image.fromarray(grey, "L"), "rgb": Image.fromarray(rgb, "RGB")}
    # A palette image keeps its colours exactly in a GIF.
    palette = Image.fromarray((grey // 32 * 32).astype(np.uint8), "L").convert("RGB")
    for name, image in images.items():
        for extension, options in (("png", {}), ("bmp", {}), ("tif", {}), ("lzw.tif", {"compression": "tiff_lzw"}),
                                   ("deflate.tif", {"compression": "tiff_adobe_deflate"}),
                                   ("jp2", {}), ("j2k", {}), ("jpg", {"quality": 90}),
                                   ("pnm", {})):
            path = f"{folder}/{name}.{extension}"
            image.save(path, **options)
            if extension == "jpg":  # what Pillow itself decodes
                save_raw(Image.open(path), path + ".raw")
            else:
                save_raw(image, path + ".raw")
    palette.save(f"{folder}/palette.gif")
    palette.save(f"{folder}/interlaced.gif", interlace=True)
    images["rgb"].quantize(200).save(f"{folder}/palette.bmp")
    for name in ("palette.gif", "interlaced.gif", "palette.bmp"):
        save_raw(Image.open(f"{folder}/{name}"), f"{folder}/{name}.raw")


def main():
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        for source, target in zip(sys.argv[2::2], sys.argv[3::2]):
            save_raw(Image.open(source), target)


main()
