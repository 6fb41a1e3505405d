"""Reads the engine's screenshots (8-bit RGB or RGBA PNG, no interlace) for the end-to-end tests,
without depending on an imaging library being installed for this Python."""
import struct
import zlib


def read_png(path):
    """Returns (width, height, rgb) where rgb(x, y) gives the pixel's (r, g, b)."""
    data = open(path, "rb").read()
    pos, idat, w, h, colour = 8, b"", 0, 0, 2
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, _depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
    bpp = {6: 4, 2: 3}[colour]
    raw, rows, prev = zlib.decompress(idat), [], bytearray(w * bpp)
    for y in range(h):
        start = y * (w * bpp + 1)
        f, line = raw[start], bytearray(raw[start + 1:start + 1 + w * bpp])
        for i in range(len(line)):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            p = a + b - c
            paeth = (a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c)
                     else b if abs(p - b) <= abs(p - c) else c)
            line[i] = (line[i] + [0, a, b, (a + b) // 2, paeth][f]) & 0xFF
        rows.append(line)
        prev = line

    def rgb(x, y):
        return tuple(rows[y][x * bpp:x * bpp + 3])

    return w, h, rgb
