#!/usr/bin/env python3
"""Writes the small example store in examples/store/, byte by byte.

The store is what the writers leave in a data directory: index files
"data." + PrefixKey of 31-byte records sorted by callsign, and class files
"data10.dat" .. "data255.dat" of fixed-size text slots. Texts are written in
their encoded form (codes: c the callsign, a "BOX ", b "BUREAU", d "DIRECT",
e "P.O.", k "SILENT KEY", p "PIRATE", q "QSL ", v "VIA "; "|" between lines).

Usage: make-example-store.py [folder]    (default: store/ beside this script)
Try it: ORBELDX=examples/store orbeldx VE3ABC K2XYZ 9A5Z
"""
import os
import struct
import sys

# callsign, date, by, encoded text, and what orbeldx shows for it (its "|" shown
# as line breaks).
STATIONS = [
    ("VE3ABC", "950601", "VE3XYZ", "d|J. SMITH|a123|TORONTO ON M5V 1A1|CANADA",
     "DIRECT|J. SMITH|BOX 123|TORONTO ON M5V 1A1|CANADA"),
    ("VE3XYZ", "950602", "VE3ABC", "vVE3ABC", "VIA VE3ABC"),
    ("VE7QQ", "951231", "UNKNOWN", "b", "BUREAU"),
    ("K1ABC", "960101", "W1AW", "qvc OR b", "QSL VIA K1ABC OR BUREAU"),
    ("K2XYZ", "960215", "K1ABC", "d|e a55|SPRINGFIELD IL 62701|USA",
     "DIRECT|P.O. BOX 55|SPRINGFIELD IL 62701|USA"),
    ("K4EMPTY", "", "", "", ""),   # an empty text, with empty date and supplier
    ("9A2AA", "970310", "9A1A", "v9A1A", "VIA 9A1A"),
    ("9A5Z", "970311", "9A1A", "d ONLY, $2 OR 1 IRC", "DIRECT ONLY, $2 OR 1 IRC"),
    ("W1AW", "980401", "K1ABC", "b OR d", "BUREAU OR DIRECT"),
    ("JA1XYZ", "990505", "JA1AA", "k", "SILENT KEY"),
    ("G4ABC", "000606", "G3AA", "p - NO qCARD", "PIRATE - NO QSL CARD"),
]


def prefix_key(callsign):
    if len(callsign) >= 2 and callsign[0] == "V" and callsign[1] in "AEOY":
        return callsign[:3]
    return callsign[:1]


def class_of_length(length):
    """Letter, file name and record size of the smallest class that holds length."""
    n = max(1, (length + 9) // 10)
    if n >= 26:
        return "Z", "data255.dat", 256
    return chr(ord("A") + n - 1), "data%d.dat" % (10 * n), 10 * n + 1


def text_field(text, width):
    data = text.encode("latin-1")
    assert len(data) <= width
    return bytes([len(data)]) + data + b"\0" * (width - len(data))


def index_record(callsign, date, by, letter, slot):
    record = (text_field(callsign, 10) + text_field(date, 6) + text_field(by, 7) +
              letter.encode("ascii") + struct.pack("<i", slot))
    assert len(record) == 31
    return record


# Length 0 followed by these ten bytes: a stored empty text, which slot
# allocation does not hand out again (length 0 alone is a free slot).
STORED_EMPTY_TEXT_MARK = b"\x1aEMPTY QSL"


def slot_record(text, size):
    data = text.encode("latin-1")
    assert len(data) <= size - 1
    if not data:
        assert size == 11
        return b"\0" + STORED_EMPTY_TEXT_MARK
    return bytes([len(data)]) + data + b"\0" * (size - 1 - len(data))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "store")
    os.makedirs(folder, exist_ok=True)

    indexes = {}   # PrefixKey -> [(callsign bytes, record)]
    classes = {}   # file name -> bytes
    for callsign, date, by, encoded, _shown in STATIONS:
        letter, name, size = class_of_length(len(encoded))
        slots = classes.setdefault(name, b"")
        slot = len(slots) // size
        classes[name] = slots + slot_record(encoded, size)
        record = index_record(callsign, date, by, letter, slot)
        indexes.setdefault(prefix_key(callsign), []).append((callsign.encode("latin-1"), record))

    for key, records in indexes.items():
        records.sort()  # ascending byte order of callsign
        with open(os.path.join(folder, "data." + key), "wb") as out:
            out.write(b"".join(record for _call, record in records))
    for name, data in classes.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
