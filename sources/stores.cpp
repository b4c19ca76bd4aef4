#include "sources/stores.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

void AddFirefox(const QString &profilesDir, const QString &kind, QList<TBookmarkStore> &stores)
{
    const QString ini = profilesDir + QStringLiteral("/profiles.ini");
    if (!QFileInfo(ini).isFile())
        return;
    const QSettings profiles(ini, QSettings::IniFormat);
    for (const QString &group : profiles.childGroups()) {
        if (!group.startsWith(u"Profile"))
            continue;
        const QString path = profiles.value(group + QStringLiteral("/Path")).toString();
        if (path.isEmpty())
            continue;
        const bool relative = profiles.value(group + QStringLiteral("/IsRelative"), 1).toInt() != 0;
        const QString places =
            QDir::cleanPath((relative ? profilesDir + u'/' + path : path) + QStringLiteral("/places.sqlite"));
        if (QFileInfo(places).isFile())
            stores.append({kind, places});
    }
}

void AddChromium(const QString &configDir, const QString &kind, QList<TBookmarkStore> &stores)
{
    // Each profile folder ("Default", "Profile 1", ...) may hold a Bookmarks file.
    const QDir dir(configDir);
    for (const QString &profile : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString bookmarks = dir.filePath(profile + QStringLiteral("/Bookmarks"));
        if (QFileInfo(bookmarks).isFile())
            stores.append({kind, bookmarks});
    }
}

} // namespace

QList<TBookmarkStore> FindBookmarkStores(const QString &home)
{
    QList<TBookmarkStore> stores;
    AddFirefox(home + QStringLiteral("/.mozilla/firefox"), QStringLiteral("Firefox"), stores);
    AddFirefox(home + QStringLiteral("/snap/firefox/common/.mozilla/firefox"),
               QStringLiteral("Firefox (snap)"), stores);
    AddFirefox(home + QStringLiteral("/.var/app/org.mozilla.firefox/.mozilla/firefox"),
               QStringLiteral("Firefox (flatpak)"), stores);
    const struct
    {
        const char *Kind;
        const char *Config;  // below ~/.config
        const char *Flatpak; // the flatpak's application id
    } chromium[] = {
        {"Chromium", "chromium", "org.chromium.Chromium"},
        {"Google Chrome", "google-chrome", "com.google.Chrome"},
        {"Microsoft Edge", "microsoft-edge", "com.microsoft.Edge"},
        {"Brave", "BraveSoftware/Brave-Browser", "com.brave.Browser"},
        {"Vivaldi", "vivaldi", "com.vivaldi.Vivaldi"},
    };
    for (const auto &browser : chromium) {
        const QString config = QString::fromLatin1(browser.Config);
        AddChromium(home + QStringLiteral("/.config/") + config, QString::fromLatin1(browser.Kind), stores);
        AddChromium(home + QStringLiteral("/.var/app/") + QString::fromLatin1(browser.Flatpak) +
                        QStringLiteral("/config/") + config,
                    QString::fromLatin1(browser.Kind) + QStringLiteral(" (flatpak)"), stores);
    }
    const QString favorites = home + QStringLiteral("/Favorites");
    if (QFileInfo(favorites).isDir())
        stores.append({QStringLiteral("Favorites"), favorites});
    return stores;
}
