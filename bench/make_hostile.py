#!/usr/bin/env python3
"""Makes bookmark files built to cost a reader memory, each of about the size given (MB): folders
nested 10,000 levels deep (Netscape, XBEL, Chromium), a Chromium file of empty objects and one of
empty folders, XBEL elements nested that are no folders, a flat Netscape export of one short
bookmark a line, and a Chromium profile whose 2,000 bookmarks share one icon of 1 MB."""
import argparse
import os
import sqlite3

DEPTH = 10000


def write(path, parts):
    with open(path, "w", encoding="utf-8") as f:
        for part in parts:
            f.write(part)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--mb", type=int, default=100)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    size = args.mb * 1024 * 1024
    out = lambda name: os.path.join(args.out, name)

    write(out("deep.html"), ["<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n",
                             "<DT><H3>f</H3>\n<DL><p>\n" * (DEPTH - 1),
                             '<DT><A HREF="http://deep/">deep</A>\n', "</DL><p>\n" * DEPTH])
    write(out("deep.xbel"), ['<?xml version="1.0"?>\n<xbel>', "<folder><title>f</title>" * (DEPTH - 1),
                             '<bookmark href="http://deep/"><title>deep</title></bookmark>',
                             "</folder>" * (DEPTH - 1), "</xbel>\n"])
    write(out("deep.json"), ['{"roots": {"bookmark_bar": {"type": "folder", "name": "f", "children": [',
                             '{"type": "folder", "name": "f", "children": [' * (DEPTH - 2),
                             '{"type": "url", "name": "deep", "url": "http://deep/"}', "]}" * (DEPTH - 2),
                             "]}}}"])
    write(out("empty-objects.json"), ['{"roots": {"bookmark_bar": {"children": [{}', ",{}" * (size // 3),
                                      "]}}}"])
    write(out("empty-folders.json"), ['{"roots": {"bookmark_bar": {"children": [{"children":[]}',
                                      ',{"children":[]}' * (size // 16), "]}}}"])
    write(out("elements.xbel"), ['<?xml version="1.0"?>\n<xbel>', "<a>" * (size // 3), "</xbel>\n"])
    # Records of 88 bytes with Windows line ends: a read of 64 KiB then never ends between two tags.
    line = '<DT><A HREF="https://www.example.com/page/%09d" ADD_DATE="1700000000">PPPPPPP</A>\r\n'
    assert len(line % 0) == 88
    with open(out("flat.html"), "w", newline="") as f:
        f.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<DL><p>\r\n")
        for i in range(size // len(line % 0)):
            f.write(line % (100000000 + i))
        f.write("</DL><p>\r\n")

    profile = out("shared-icon")
    os.makedirs(profile, exist_ok=True)
    children = ",".join('{"type": "url", "name": "b%d", "url": "http://shared/%d"}' % (i, i) for i in range(2000))
    write(os.path.join(profile, "Bookmarks"),
          ['{"roots": {"bookmark_bar": {"type": "folder", "name": "Bar", "children": [', children, "]}}}"])
    store = os.path.join(profile, "Favicons")
    if os.path.exists(store):
        os.remove(store)
    db = sqlite3.connect(store)
    db.executescript("""
        CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
        CREATE TABLE icon_mapping(id INTEGER PRIMARY KEY, page_url LONGVARCHAR NOT NULL, icon_id INTEGER,
                                  page_url_type INTEGER DEFAULT 0);
        CREATE TABLE favicons(id INTEGER PRIMARY KEY, url LONGVARCHAR NOT NULL, icon_type INTEGER DEFAULT 1);
        CREATE TABLE favicon_bitmaps(id INTEGER PRIMARY KEY, icon_id INTEGER NOT NULL,
                                     last_updated INTEGER DEFAULT 0, image_data BLOB, width INTEGER DEFAULT 0,
                                     height INTEGER DEFAULT 0, last_requested INTEGER DEFAULT 0);
    """)
    png = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000")
    db.execute("INSERT INTO favicons VALUES (1, 'http://shared/favicon.ico', 1)")
    db.execute("INSERT INTO favicon_bitmaps (icon_id, image_data, width, height) VALUES (1, ?, 32, 32)",
               (png + b"\0" * (1024 * 1024),))
    db.executemany("INSERT INTO icon_mapping (page_url, icon_id) VALUES (?, 1)",
                   (("http://shared/%d" % i,) for i in range(2000)))
    db.commit()
    db.close()


if __name__ == "__main__":
    main()
