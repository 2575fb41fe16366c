#!/usr/bin/env python3
"""Crops a window out of an Xvfb frame buffer dump (XWD, 24/32-bit TrueColor) and writes it as PNG.

usage: screenshot.py XWD_FILE X Y WIDTH HEIGHT OUT.png
"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if bits_per_pixel != 32:
        sys.exit(f"unsupported XWD: {bits_per_pixel} bits per pixel")
    offset = header_size + ncolors * 12
    fmt = "<I" if byte_order == 0 else ">I"
    return data, offset, width, height, bytes_per_line, fmt, (red_mask, green_mask, blue_mask)


def shift_of(mask):
    return (mask & -mask).bit_length() - 1


def main():
    path, x, y, w, h, out = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
    data, offset, width, height, stride, fmt, masks = read_xwd(path)
    shifts = [shift_of(m) for m in masks]
    rows = []
    for row in range(y, min(y + h, height)):
        line = bytearray([0])
        base = offset + row * stride
        for col in range(x, min(x + w, width)):
            (px,) = struct.unpack_from(fmt, data, base + col * 4)
            line += bytes(((px & m) >> s) & 0xFF for m, s in zip(masks, shifts))
        rows.append(bytes(line))
    out_w, out_h = min(x + w, width) - x, len(rows)

    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", out_w, out_h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    open(out, "wb").write(png)


if __name__ == "__main__":
    main()
