#!/usr/bin/env python3
"""Converts an X11 PCF bitmap font of 7 x 13 cells into the built-in face's C++ table.

    tools/fontconv/pcf_to_cpp.py /usr/share/fonts/X11/misc/7x13.pcf.gz \
        > src/core/text/builtin_font_data.cpp

The source is the misc-fixed 7x13 font of X11 (Debian's xfonts-base, ISO10646-1 encoding),
which is in the public domain ("Public domain font. Share and enjoy."). Only the characters
the program draws are kept: printable ASCII, Latin-1 and a few typographic marks. Python's
standard library only.
"""

import gzip
import struct
import sys

PCF_PROPERTIES = 1 << 0
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5

CELL_W, CELL_H, ASCENT = 7, 13, 11

# Printable ASCII, the printable half of Latin-1, and the marks of French typography.
WANTED = (list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) +
          [0x152, 0x153, 0x178, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026,
           0x20AC, 0xFFFD])


class Table:
    def __init__(self, data, offset):
        self.data = data
        self.format = struct.unpack_from('<i', data, offset)[0]
        self.big = bool(self.format & (1 << 2))
        self.pos = offset + 4

    def read(self, fmt):
        fmt = ('>' if self.big else '<') + fmt
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += struct.calcsize(fmt)
        return values if len(values) > 1 else values[0]


def tables(data):
    if data[:4] != b'\x01fcp':
        sys.exit('not a PCF file')
    count = struct.unpack_from('<i', data, 4)[0]
    found = {}
    for i in range(count):
        kind, _fmt, _size, offset = struct.unpack_from('<iiii', data, 8 + 16 * i)
        found[kind] = offset
    return found


def properties(data, offset):
    t = Table(data, offset)
    n = t.read('i')
    props = [t.read('ibi') for _ in range(n)]
    t.pos += (4 - n % 4) % 4
    size = t.read('i')
    strings = data[t.pos:t.pos + size]

    def text(off):
        return strings[off:strings.index(b'\0', off)].decode('latin-1')
    return {text(name): (text(value) if is_string else value) for name, is_string, value in props}


def metrics(data, offset):
    t = Table(data, offset)
    if t.format & 0x100:  # compressed: five unsigned bytes offset by 0x80
        n = t.read('h')
        return [tuple(b - 0x80 for b in t.read('5B')) for _ in range(n)]
    n = t.read('i')
    return [t.read('6h')[:5] for _ in range(n)]


def bitmaps(data, offset, metric_list):
    t = Table(data, offset)
    pad = 1 << (t.format & 3)
    msb_bits = bool(t.format & (1 << 3))
    unit = 1 << ((t.format >> 4) & 3)
    n = t.read('i')
    offsets = [t.read('i') for _ in range(n)]
    sizes = [t.read('i') for _ in range(4)]
    base = t.pos
    blob = data[base:base + sizes[t.format & 3]]
    glyphs = []
    for index, (lsb, rsb, _width, ascent, descent) in enumerate(metric_list):
        w, h = rsb - lsb, ascent + descent
        stride = ((w + 7) // 8 + pad - 1) // pad * pad
        rows = []
        for y in range(h):
            row = bytearray(blob[offsets[index] + y * stride:offsets[index] + (y + 1) * stride])
            if unit > 1 and t.big != msb_bits:  # bytes within each scan unit are swapped
                for u in range(0, len(row), unit):
                    row[u:u + unit] = row[u:u + unit][::-1]
            bits = []
            for x in range(w):
                byte = row[x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if msb_bits else (byte >> (x % 8)) & 1
                bits.append(bit)
            rows.append(bits)
        glyphs.append(rows)
    return glyphs


def encodings(data, offset):
    t = Table(data, offset)
    min2, max2, min1, max1, _default = t.read('5h')
    cols = max2 - min2 + 1
    mapping = {}
    for b1 in range(min1, max1 + 1):
        for b2 in range(min2, max2 + 1):
            index = t.read('H')
            if index != 0xFFFF:
                mapping[b1 * 256 + b2] = index
    return mapping


def main():
    path = sys.argv[1]
    with (gzip.open(path) if path.endswith('.gz') else open(path, 'rb')) as f:
        data = f.read()
    found = tables(data)
    props = properties(data, found[PCF_PROPERTIES])
    if props.get('CHARSET_REGISTRY') != 'ISO10646':
        sys.exit('want the ISO10646-1 (Unicode) encoding of the font')
    metric_list = metrics(data, found[PCF_METRICS])
    glyph_bits = bitmaps(data, found[PCF_BITMAPS], metric_list)
    mapping = encodings(data, found[PCF_BDF_ENCODINGS])

    out = []
    for cp in WANTED:
        if cp not in mapping:
            sys.exit('U+%04X is missing from the font' % cp)
        index = mapping[cp]
        lsb, rsb, width, ascent, descent = metric_list[index]
        if width != CELL_W or lsb < 0 or rsb > CELL_W or ascent > ASCENT or descent > CELL_H - ASCENT:
            sys.exit('U+%04X does not fit the 7 x 13 cell' % cp)
        cell = [0] * CELL_H
        for y, bits in enumerate(glyph_bits[index]):
            row = ASCENT - ascent + y
            for x, bit in enumerate(bits):
                if bit:
                    cell[row] |= 1 << (CELL_W - 1 - (lsb + x))
        out.append((cp, cell))

    print('// Generated by tools/fontconv/pcf_to_cpp.py from the X11 misc-fixed font')
    print('// "%s" (public domain). Do not edit: run the script again.' % props.get('FONT', path))
    print('#include "core/text/builtin_font.h"')
    print()
    print('namespace parivex {')
    print('namespace {')
    print()
    print('constexpr BuiltinGlyph kGlyphs[] = {')
    for cp, cell in out:
        shown = chr(cp) if cp > 0x20 and cp != 0x5C else ' '
        rows = ', '.join('0x%02x' % r for r in cell)
        print('    {0x%04X, {%s}},  // %s' % (cp, rows, shown))
    print('};')
    print()
    print('}  // namespace')
    print()
    print('std::span<const BuiltinGlyph> BuiltinGlyphs() { return kGlyphs; }')
    print()
    print('}  // namespace parivex')


if __name__ == '__main__':
    main()
