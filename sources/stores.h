#pragma once

#include <QList>
#include <QString>

// A browser's bookmark store found on this machine.
struct TBookmarkStore
{
    QString Kind; // "Firefox", "Chromium", "Google Chrome", ..., "Favorites"
    QString Path; // the file (or folder) to use as the base
    QString Name; // the profile's name as the browser shows it (the folder's name for Favorites)
};

// The name of the browser profile that holds a store (a Chromium-family Bookmarks file, a Firefox
// places.sqlite; the path as given, through links) as the browser shows it: Chromium's
// profile.info_cache in "Local State", Firefox's Name= in profiles.ini. Empty when the browser
// names none: the profile folder's name then stands for it.
QString ChromiumProfileName(const QString &bookmarksPath);
QString FirefoxProfileName(const QString &placesPath);

// The bookmark stores below the home folder: Firefox and LibreWolf profiles (as their profiles.ini
// lists them: in $XDG_CONFIG_HOME/mozilla/firefox, ~/.mozilla/firefox, and those of the snap and
// flatpak packages), the profiles of Chromium-family browsers, and ~/Favorites when it exists.
QList<TBookmarkStore> FindBookmarkStores(const QString &home);
