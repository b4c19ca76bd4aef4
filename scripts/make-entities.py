#!/usr/bin/env python3
"""Writes sources/htmlentities.inc: the HTML standard's named character references, as Python's
html.entities.html5 holds them, sorted by name for a binary search. Names that stand without a
semicolon are the legacy ones the standard still decodes without it.

    python3 scripts/make-entities.py > sources/htmlentities.inc
"""
import html.entities

print("// Made by scripts/make-entities.py from the HTML standard's named character references;")
print("// do not edit. Name (its semicolon included where it needs one), value in UTF-16, length.")
for name in sorted(html.entities.html5, key=lambda n: n.encode("ascii")):
    units = html.entities.html5[name].encode("utf-16-le")
    values = [int.from_bytes(units[i:i + 2], "little") for i in range(0, len(units), 2)]
    assert 1 <= len(values) <= 2
    padded = values + [0] * (2 - len(values))
    print('{"%s", {0x%04X, 0x%04X}, %d},' % (name, padded[0], padded[1], len(values)))
