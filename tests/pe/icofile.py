"""A strict reader of .ico files: the directory, and each image's bitmap
decoded to top-down RGBA rows with its AND mask."""

import struct
from dataclasses import dataclass

DIR_SIZE = 6
ENTRY_SIZE = 16
HEADER_SIZE = 40


class IcoError(Exception):
    pass


@dataclass
class Entry:
    width: int
    height: int
    colour_count: int
    reserved: int
    planes: int
    bit_count: int
    size: int
    offset: int
    raw: bytes  # the entry's first 12 bytes, which an icon group repeats


@dataclass
class Image:
    size: int
    bits: int
    palette: list  # (r, g, b) per entry, empty for 32 bits
    indices: list  # rows top-down, palette index per pixel (palette images)
    rgba: list  # rows top-down, (r, g, b, a) per pixel
    mask: list  # rows top-down, True where the AND mask is set


def read_dir(data):
    if len(data) < DIR_SIZE:
        raise IcoError("shorter than an icon directory")
    reserved, kind, count = struct.unpack_from("<3H", data, 0)
    if reserved != 0 or kind != 1:
        raise IcoError(f"not an icon directory (reserved {reserved}, type {kind})")
    entries = []
    for i in range(count):
        at = DIR_SIZE + ENTRY_SIZE * i
        w, h, cc, res, planes, bits, size, offset = struct.unpack_from("<4B2H2I", data, at)
        entries.append(Entry(w or 256, h or 256, cc, res, planes, bits, size, offset,
                             data[at:at + 12]))
    return entries


def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def decode(blob):
    """Decodes one uncompressed icon image, checking its header and length."""
    (hsize, width, height, planes, bits, compression, image_size, _xppm, _yppm, used,
     _important) = struct.unpack_from("<IiiHHIIiiII", blob, 0)
    if hsize != HEADER_SIZE:
        raise IcoError(f"header of {hsize} bytes, not {HEADER_SIZE}")
    if height != 2 * width or planes != 1 or compression != 0:
        raise IcoError(f"{width}x{height}, {planes} planes, compression {compression}")
    if bits not in (4, 8, 32):
        raise IcoError(f"{bits} bits per pixel")
    colours = 1 << bits if bits <= 8 else 0
    if used not in (0, colours):
        raise IcoError(f"{used} colours used of a {colours}-entry palette")
    n = width
    xor_size, and_size = stride(n, bits) * n, stride(n, 1) * n
    expected = HEADER_SIZE + 4 * colours + xor_size + and_size
    if len(blob) != expected:
        raise IcoError(f"{len(blob)} bytes where a {n}x{n} {bits}-bit image takes {expected}")
    if image_size not in (0, xor_size + and_size):
        raise IcoError(f"biSizeImage {image_size}")
    at = HEADER_SIZE
    palette = []
    for _ in range(colours):
        b, g, r, _zero = blob[at:at + 4]
        palette.append((r, g, b))
        at += 4
    xor_at, and_at = at, at + xor_size
    indices, rgba, mask = [], [], []
    for y in range(n):  # top-down; the file holds rows bottom-up
        row = blob[xor_at + stride(n, bits) * (n - 1 - y):][:stride(n, bits)]
        mrow = blob[and_at + stride(n, 1) * (n - 1 - y):][:stride(n, 1)]
        m = [bool(mrow[x // 8] & (0x80 >> (x % 8))) for x in range(n)]
        if bits == 32:
            px = [(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]) for x in range(n)]
            idx = []
        else:
            if bits == 8:
                idx = list(row[:n])
            else:
                idx = [(row[x // 2] >> (0 if x % 2 else 4)) & 15 for x in range(n)]
            px = [palette[i] + (0 if m[x] else 255,) for x, i in enumerate(idx)]
        indices.append(idx)
        rgba.append(px)
        mask.append(m)
    return Image(n, bits, palette, indices, rgba, mask)


def read(data):
    """The entries and the raw bytes of each image, with the images packed in
    directory order and nothing else in the file."""
    entries = read_dir(data)
    at = DIR_SIZE + ENTRY_SIZE * len(entries)
    blobs = []
    for i, e in enumerate(entries):
        if e.offset != at:
            raise IcoError(f"image {i + 1} at offset {e.offset}, expected {at}")
        blobs.append(data[e.offset:e.offset + e.size])
        at += e.size
    if at != len(data):
        raise IcoError(f"{len(data) - at} bytes after the last image")
    return entries, blobs
