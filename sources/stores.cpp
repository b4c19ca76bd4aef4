#include "sources/stores.h"

#include <QDir>
#include <QFileInfo>

#include "platform/profilefile.h"

namespace {

void AddFirefox(const QString &profilesDir, const QString &kind, QList<TBookmarkStore> &stores)
{
    const QString ini = profilesDir + QStringLiteral("/profiles.ini");
    if (!QFileInfo(ini).isFile())
        return;
    // Read as the profile files they are (QSettings would take "Path=a,b" for a list).
    const TProfileFile profiles(ini);
    QStringList sections;
    for (const auto &[section, key] : profiles.Keys())
        if (section.startsWith(u"Profile") && !sections.contains(section))
            sections.append(section);
    for (const QString &section : sections) {
        const QString path = profiles.ReadString(section, QStringLiteral("Path"), QString());
        if (path.isEmpty())
            continue;
        const bool relative = profiles.ReadBool(section, QStringLiteral("IsRelative"), true);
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
    // The configuration folder, as the browsers find it: $XDG_CONFIG_HOME, else ~/.config.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = home + QStringLiteral("/.config");
    const struct
    {
        const char *Kind;
        QString Folder;
    } firefox[] = {
        // Debian's current firefox-esr keeps its profiles here; older versions in ~/.mozilla.
        {"Firefox", config + QStringLiteral("/mozilla/firefox")},
        {"Firefox", home + QStringLiteral("/.mozilla/firefox")},
        {"Firefox (snap)", home + QStringLiteral("/snap/firefox/common/.mozilla/firefox")},
        {"Firefox (flatpak)", home + QStringLiteral("/.var/app/org.mozilla.firefox/.mozilla/firefox")},
        {"LibreWolf", home + QStringLiteral("/.librewolf")},
        {"LibreWolf (flatpak)", home + QStringLiteral("/.var/app/io.gitlab.librewolf-community/.librewolf")},
    };
    for (const auto &browser : firefox)
        AddFirefox(browser.Folder, QString::fromLatin1(browser.Kind), stores);
    const struct
    {
        const char *Kind;
        const char *Config;  // below the configuration folder
        const char *Flatpak; // the flatpak's application id
    } chromium[] = {
        {"Chromium", "chromium", "org.chromium.Chromium"},
        {"Google Chrome", "google-chrome", "com.google.Chrome"},
        {"Microsoft Edge", "microsoft-edge", "com.microsoft.Edge"},
        {"Brave", "BraveSoftware/Brave-Browser", "com.brave.Browser"},
        {"Vivaldi", "vivaldi", "com.vivaldi.Vivaldi"},
    };
    for (const auto &browser : chromium) {
        const QString folder = QString::fromLatin1(browser.Config);
        AddChromium(config + u'/' + folder, QString::fromLatin1(browser.Kind), stores);
        AddChromium(home + QStringLiteral("/.var/app/") + QString::fromLatin1(browser.Flatpak) +
                        QStringLiteral("/config/") + folder,
                    QString::fromLatin1(browser.Kind) + QStringLiteral(" (flatpak)"), stores);
    }
    const QString favorites = home + QStringLiteral("/Favorites");
    if (QFileInfo(favorites).isDir())
        stores.append({QStringLiteral("Favorites"), favorites});
    // A store reached twice (one folder linked to the other) is listed once.
    QStringList seen;
    QList<TBookmarkStore> unique;
    for (const TBookmarkStore &store : stores) {
        const QString canonical = QFileInfo(store.Path).canonicalFilePath();
        if (!seen.contains(canonical)) {
            seen.append(canonical);
            unique.append(store);
        }
    }
    return unique;
}
