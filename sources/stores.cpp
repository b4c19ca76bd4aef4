#include "sources/stores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/profilefile.h"
#include "platform/regularfile.h"

namespace {

// A Local State file larger than this is not read for a name.
constexpr qint64 MaxLocalStateSize = 16 * 1024 * 1024;

// The folder that holds the file, through links.
QFileInfo ProfileFolder(const QString &path)
{
    const QFileInfo file(path);
    const QString target = file.canonicalFilePath();
    return QFileInfo(target.isEmpty() ? file.absolutePath() : QFileInfo(target).absolutePath());
}

// The name a profiles.ini in folder gives the profile in profileFolder (canonical); empty when it
// names none.
QString NameInProfilesIni(const QString &folder, const QString &profileFolder)
{
    const QString ini = folder + QStringLiteral("/profiles.ini");
    if (!QFileInfo(ini).isFile())
        return QString();
    const TProfileFile profiles(ini);
    for (const auto &[section, key] : profiles.Keys()) {
        if (!section.startsWith(u"Profile") || key.compare(u"Path", Qt::CaseInsensitive) != 0)
            continue;
        const QString path = profiles.ReadString(section, QStringLiteral("Path"), QString());
        if (path.isEmpty())
            continue;
        const bool relative = profiles.ReadBool(section, QStringLiteral("IsRelative"), true);
        if (QFileInfo(relative ? folder + u'/' + path : path).canonicalFilePath() == profileFolder)
            return profiles.ReadString(section, QStringLiteral("Name"), QString());
    }
    return QString();
}

QString OrFolderName(const QString &name, const QString &path)
{
    return name.isEmpty() ? ProfileFolder(path).fileName() : name;
}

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
        if (QFileInfo(places).isFile()) {
            QString name = profiles.ReadString(section, QStringLiteral("Name"), QString());
            if (name.trimmed().isEmpty())
                name = ProfileFolder(places).fileName();
            stores.append({kind, places, name});
        }
    }
}

void AddChromium(const QString &configDir, const QString &kind, QList<TBookmarkStore> &stores)
{
    // Each profile folder ("Default", "Profile 1", ...) may hold a Bookmarks file.
    const QDir dir(configDir);
    for (const QString &profile : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString bookmarks = dir.filePath(profile + QStringLiteral("/Bookmarks"));
        if (QFileInfo(bookmarks).isFile())
            stores.append({kind, bookmarks, OrFolderName(ChromiumProfileName(bookmarks), bookmarks)});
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
        stores.append({QStringLiteral("Favorites"), favorites, QStringLiteral("Favorites")});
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

QString ChromiumProfileName(const QString &bookmarksPath)
{
    const QFileInfo profile = ProfileFolder(bookmarksPath);
    // "Local State" stands in the browser's folder, beside its profiles: read only as a regular
    // file, and only when it is not larger than a browser writes it (a FIFO in its place would
    // wait for a writer, a link to /dev/zero never ends).
    const TFileBytes localState = ReadRegularFile(
        QFile::encodeName(profile.absolutePath() + QStringLiteral("/Local State")), MaxLocalStateSize);
    if (localState.Read && !localState.TooLarge) {
        const QJsonObject profiles = QJsonDocument::fromJson(localState.Bytes)
                                         .object()
                                         .value(QStringLiteral("profile"))
                                         .toObject()
                                         .value(QStringLiteral("info_cache"))
                                         .toObject();
        const QString name =
            profiles.value(profile.fileName()).toObject().value(QStringLiteral("name")).toString();
        if (!name.trimmed().isEmpty())
            return name;
    }
    return QString();
}

QString FirefoxProfileName(const QString &placesPath)
{
    const QFileInfo profile = ProfileFolder(placesPath);
    const QString canonical = profile.canonicalFilePath();
    // profiles.ini stands in the folder of the profiles, or one above where they stand in a
    // "Profiles" folder of their own.
    const QString parent = profile.absolutePath();
    for (const QString &folder : {parent, QFileInfo(parent).absolutePath()}) {
        const QString name = NameInProfilesIni(folder, canonical);
        if (!name.trimmed().isEmpty())
            return name;
    }
    return QString();
}
