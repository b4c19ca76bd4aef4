#!/bin/sh
# Brings translations/pulmek_*.ts up to date with the texts of the code: new texts are added
# (to be translated), texts no longer in the code are dropped. A new language: copy the German
# file to pulmek_<language>.ts, clear its translations, run this and translate in Qt Linguist.
set -eu
cd "$(dirname "$0")/.."
lupdate="$(command -v lupdate6 || true)"
[ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate
"$lupdate" -silent -no-obsolete -locations none -extensions cpp,h \
    pulmek.cpp main.h main.cpp preview.h preview.cpp folderpicker.h folderpicker.cpp platform generation settings sources cli \
    -ts translations/pulmek_*.ts "$@"
