#!/usr/bin/env python3
"""Writes the sample Intel HEX files of the simulated parts, in the layout that
the IDE's HEX files use for each family:

  PIC16F877A   (family 0)  program and configuration at word address * 2,
                           EEPROM at 0x4200 with a zero byte after each byte
  PIC18F452    (family 2)  byte addresses kept; EEPROM at 0xF00000,
                           configuration at 0x300000
  dsPIC30F4011 (family 6)  addresses doubled; EEPROM at 0xFFF800,
                           configuration at 0x1F00000

Run it from this folder; the files it writes are kept in the repository.
"""


def records(regions):
    lines, upper = [], None
    for address, data in regions:
        for offset in range(0, len(data), 16):
            at = address + offset
            if at >> 16 != upper:
                upper = at >> 16
                lines.append(record(4, 0, bytes([upper >> 8, upper & 0xFF])))
            lines.append(record(0, at & 0xFFFF, data[offset:offset + 16]))
    lines.append(record(1, 0, b""))
    return "".join(lines)


def record(kind, address, data):
    body = bytes([len(data), address >> 8, address & 0xFF, kind]) + data
    return ":" + body.hex().upper() + "%02X" % (-sum(body) & 0xFF) + "\r\n"


def words_le(words, width):
    return b"".join(w.to_bytes(width, "little") for w in words)


def padded(data):
    return b"".join(bytes([b, 0]) for b in data)


samples = {
    "PIC16F877A": [
        (0x0000, words_le([(0x2800 | (i * 7 + 3)) & 0x3FFF for i in range(40)], 2)),
        (0x2007 * 2, words_le([0x3F72], 2)),
        (0x4200, padded(bytes(range(0x40, 0x58)))),
    ],
    "PIC18F452": [
        (0x000000, bytes((i * 13 + 5) & 0xFF for i in range(72))),
        (0xF00000, bytes(range(0x80, 0x94))),
        (0x300000, bytes([0xFF, 0x22, 0x0F, 0x0E, 0xFF, 0x01, 0x85, 0xFF, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40])),
    ],
    "dsPIC30F4011": [
        (0x000000, words_le([(0x040000 | (i * 0x111)) & 0xFFFFFF for i in range(20)], 4)),
        (0xFFF800, bytes(range(0x20, 0x38))),
        (0x1F00000, words_le([0xC703, 0x003F, 0x87B3, 0x310F], 2)),
    ],
}

for part, regions in samples.items():
    with open("sample_%s.hex" % part, "w", newline="") as f:
        f.write(records(regions))
