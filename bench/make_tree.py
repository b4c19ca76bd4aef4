#!/usr/bin/env python3
"""Makes a tree of realistic shortcut files, the same for the same seed.

100,000 files in 5,000 folders up to 6 levels deep; 150 to 400 bytes each: section
InternetShortcut with URL=, IDList=, IconIndex=, some with a second property section; about 2%
other files (desktop.ini, text notes, images)."""
import argparse
import os
import random

WORDS = ("news sport weather travel music video code docs shop bank mail maps photo wiki forum "
         "blog recipe garden cars books games science health money jobs home school film radio "
         "Ärger Grüße Übersicht straße café naïve résumé").split()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("base")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--files", type=int, default=100_000)
    ap.add_argument("--folders", type=int, default=5_000)
    ap.add_argument("--depth", type=int, default=6)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    os.makedirs(args.base, exist_ok=True)
    folders = [(args.base, 0)]
    names = set()
    while len(folders) < args.folders:
        parent, depth = rng.choice(folders)
        if depth >= args.depth:
            continue
        name = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3))).title()
        path = os.path.join(parent, name)
        if path in names:
            continue
        names.add(path)
        os.mkdir(path)
        folders.append((path, depth + 1))

    for i in range(args.files):
        folder, _ = rng.choice(folders)
        if rng.random() < 0.02:
            kind = rng.choice(["desktop.ini", "notes%d.txt" % i, "icon%d.png" % i])
            data = bytes(rng.getrandbits(8) for _ in range(rng.randint(150, 400)))
            if kind == "desktop.ini":
                data = b"[.ShellClassInfo]\r\nIconResource=C:\\Windows\\system32\\imageres.dll,-3\r\n"
            with open(os.path.join(folder, kind), "wb") as f:
                f.write(data)
            continue
        title = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 5)))
        name = "%s %d.url" % (title, i)
        host = "%s.%s" % (rng.choice(WORDS).lower().encode("ascii", "ignore").decode() or "x",
                          rng.choice(["com", "de", "org", "net"]))
        path = "/".join(rng.choice(WORDS).lower() for _ in range(rng.randint(0, 4)))
        url = "https://www.%s/%s?id=%d" % (host, path, rng.randint(1, 10**9))
        lines = ["[InternetShortcut]", "URL=" + url,
                 "IDList=", "IconIndex=%d" % rng.randint(0, 20),
                 "HotKey=0", "IconFile=https://www.%s/favicon.ico" % host]
        if rng.random() < 0.3:
            lines = ["[{000214A0-0000-0000-C000-000000000046}]", "Prop3=19,%d" % rng.randint(0, 99)] + lines
        text = "\r\n".join(lines) + "\r\n"
        while len(text.encode()) < 150:
            text += "Modified=%016X\r\n" % rng.getrandbits(64)
        data = text.encode()[:400]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
