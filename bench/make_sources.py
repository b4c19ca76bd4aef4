#!/usr/bin/env python3
"""Makes bookmark sources of each kind with the same tree: a Netscape bookmark file, a Chromium
Bookmarks file, a Firefox places.sqlite and an XBEL file; 100,000 bookmarks in 5,000 folders up
to 6 levels deep, the same for the same seed. Beside them the icon stores of both browsers, in the
browsers' own schemas: every bookmarked page has an icon of 16 and of 32 pixels, the pages of one
site and section sharing one (900 in all)."""
import argparse
import html
import json
import os
import random
import sqlite3
import struct
import zlib
from xml.sax.saxutils import escape, quoteattr

WORDS = ("news sport weather travel music video code docs shop bank mail maps photo wiki forum "
         "blog recipe garden cars books games science health money jobs home school film radio "
         "Ärger Grüße Übersicht straße café naïve résumé").split()


def make_tree(rng, bookmarks, folders, depth):
    """A folder is [title, children]; a bookmark is (title, url)."""
    root = ["root", []]
    all_folders = [(root, 0)]
    while len(all_folders) < folders:
        parent, d = rng.choice(all_folders)
        if d >= depth:
            continue
        folder = [" ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3))).title(), []]
        parent[1].append(folder)
        all_folders.append((folder, d + 1))
    for i in range(bookmarks):
        folder, _ = rng.choice(all_folders)
        title = "%s %d" % (" ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 5))), i)
        url = "https://www.%s.com/%s?id=%d" % (rng.choice(WORDS[:30]), rng.choice(WORDS[:30]), i)
        folder[1].append((title, url))
    return root


def netscape(root, path):
    out = ["<!DOCTYPE NETSCAPE-Bookmark-file-1>",
           '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">',
           "<TITLE>Bookmarks</TITLE>", "<H1>Bookmarks</H1>", "<DL><p>"]

    def walk(folder, indent):
        for item in folder[1]:
            if isinstance(item, list):
                out.append("%s<DT><H3>%s</H3>" % (indent, html.escape(item[0], quote=False)))
                out.append("%s<DL><p>" % indent)
                walk(item, indent + "    ")
                out.append("%s</DL><p>" % indent)
            else:
                out.append('%s<DT><A HREF="%s" ADD_DATE="1">%s</A>' % (
                    indent, html.escape(item[1]), html.escape(item[0], quote=False)))
    walk(root, "    ")
    out.append("</DL><p>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def chromium(root, path):
    def node(item):
        if isinstance(item, list):
            return {"children": [node(c) for c in item[1]], "name": item[0], "type": "folder"}
        return {"name": item[0], "type": "url", "url": item[1]}
    data = {"checksum": "0", "roots": {
        "bookmark_bar": {"children": [node(c) for c in root[1]], "name": "Bookmarks bar", "type": "folder"},
        "other": {"children": [], "name": "Other bookmarks", "type": "folder"},
        "synced": {"children": [], "name": "Mobile bookmarks", "type": "folder"}}, "version": 1}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=3, ensure_ascii=False)


def xbel(root, path):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<!DOCTYPE xbel>", '<xbel version="1.0">']

    def walk(folder):
        for item in folder[1]:
            if isinstance(item, list):
                out.append("<folder><title>%s</title>" % escape(item[0]))
                walk(item)
                out.append("</folder>")
            else:
                out.append("<bookmark href=%s><title>%s</title></bookmark>" % (quoteattr(item[1]), escape(item[0])))
    walk(root)
    out.append("</xbel>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def places(root, path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR)")
    db.execute("CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER,"
               " position INTEGER, title LONGVARCHAR, guid TEXT)")
    # The indexes Firefox keeps on its bookmarks.
    db.execute("CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (parent, position)")
    db.execute("CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid)")
    rows = [(1, 2, None, 0, 0, "", "root________"), (2, 2, None, 1, 0, "menu", "menu________"),
            (3, 2, None, 1, 1, "toolbar", "toolbar_____"), (4, 2, None, 1, 2, "tags", "tags________"),
            (5, 2, None, 1, 3, "unfiled", "unfiled_____"), (6, 2, None, 1, 4, "mobile", "mobile______")]
    urls = []
    next_id = [7]

    def walk(folder, parent):
        for position, item in enumerate(folder[1]):
            bid = next_id[0]
            next_id[0] += 1
            if isinstance(item, list):
                rows.append((bid, 2, None, parent, position, item[0], "f%011d" % bid))
                walk(item, bid)
            else:
                urls.append((bid, item[1]))
                rows.append((bid, 1, bid, parent, position, item[0], "b%011d" % bid))
    walk(root, 2)
    db.executemany("INSERT INTO moz_bookmarks VALUES (?, ?, ?, ?, ?, ?, ?)", rows)
    db.executemany("INSERT INTO moz_places VALUES (?, ?)", urls)
    db.commit()
    db.close()


SCHEMAS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data")


def png(rng, width, size):
    """A PNG header of the width given, then random bytes up to about size: what a stored icon
    weighs (the program looks at the header only)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, width, 8, 6, 0, 0, 0))
    return head + chunk(b"IDAT", bytes(rng.getrandbits(8) for _ in range(size))) + chunk(b"IEND", b"")


def icon_pages(root):
    """Every bookmarked URL, with the key of the icon its site and section share."""
    pages = []

    def walk(folder):
        for item in folder[1]:
            if isinstance(item, list):
                walk(item)
            else:
                pages.append((item[1], item[1].split("?")[0]))
    walk(root)
    return pages


def icon_images(rng, pages):
    keys = sorted({key for _, key in pages})
    return {key: (png(rng, 16, 400), png(rng, 32, 1200)) for key in keys}


def icon_store(root, rng, path, schema):
    """A new database of the browser's schema; the bookmarked pages and their images."""
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.executescript(open(os.path.join(SCHEMAS, schema)).read())
    pages = icon_pages(root)
    return db, pages, icon_images(rng, pages)


def firefox_icons(root, rng, path):
    db, pages, images = icon_store(root, rng, path, "firefox-favicons.sql")
    icon_ids = {}
    for key, (small, large) in images.items():
        for width, data in ((16, small), (32, large)):
            cur = db.execute("INSERT INTO moz_icons (icon_url, fixed_icon_url_hash, width, data) VALUES (?, 0, ?, ?)",
                             (key + "favicon.ico", width, data))
            icon_ids.setdefault(key, []).append(cur.lastrowid)
    for page_id, (url, key) in enumerate(pages, 1):
        db.execute("INSERT INTO moz_pages_w_icons VALUES (?, ?, 0)", (page_id, url))
        db.executemany("INSERT INTO moz_icons_to_pages (page_id, icon_id) VALUES (?, ?)",
                       [(page_id, icon) for icon in icon_ids[key]])
    db.commit()
    db.close()


def chromium_icons(root, rng, path):
    db, pages, images = icon_store(root, rng, path, "chromium-favicons.sql")
    icon_ids = {}
    for key, (small, large) in images.items():
        icon = db.execute("INSERT INTO favicons (url) VALUES (?)", (key + "favicon.ico",)).lastrowid
        icon_ids[key] = icon
        for width, data in ((16, small), (32, large)):
            db.execute("INSERT INTO favicon_bitmaps (icon_id, image_data, width, height) VALUES (?, ?, ?, ?)",
                       (icon, data, width, width))
    db.executemany("INSERT INTO icon_mapping (page_url, icon_id) VALUES (?, ?)",
                   [(url, icon_ids[key]) for url, key in pages])
    db.commit()
    db.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--bookmarks", type=int, default=100_000)
    ap.add_argument("--folders", type=int, default=5_000)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    root = make_tree(random.Random(args.seed), args.bookmarks, args.folders, 6)
    netscape(root, os.path.join(args.out, "bookmarks.html"))
    chromium(root, os.path.join(args.out, "Bookmarks"))
    xbel(root, os.path.join(args.out, "bookmarks.xbel"))
    places(root, os.path.join(args.out, "places.sqlite"))
    firefox_icons(root, random.Random(args.seed), os.path.join(args.out, "favicons.sqlite"))
    chromium_icons(root, random.Random(args.seed), os.path.join(args.out, "Favicons"))


if __name__ == "__main__":
    main()
