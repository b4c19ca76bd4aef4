#pragma once

#include <QList>
#include <QString>

// A browser's bookmark store found on this machine.
struct TBookmarkStore
{
    QString Kind; // "Firefox", "Chromium", "Google Chrome", ..., "Favorites"
    QString Path; // the file (or folder) to use as the base
};

// The bookmark stores below the home folder: Firefox and LibreWolf profiles (as their profiles.ini
// lists them: in $XDG_CONFIG_HOME/mozilla/firefox, ~/.mozilla/firefox, and those of the snap and
// flatpak packages), the profiles of Chromium-family browsers, and ~/Favorites when it exists.
QList<TBookmarkStore> FindBookmarkStores(const QString &home);
