#include "sources/stores.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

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
        QString places =
            QDir::cleanPath((relative ? profilesDir + u'/' + path : path) + QStringLiteral("/places.sqlite"));
        // Firefox on Windows may write a relative path with backslashes ("Profiles\x.default").
        if (relative && path.contains(u'\\') && !QFileInfo(places).isFile())
            places = QDir::cleanPath(profilesDir + u'/' + QString(path).replace(u'\\', u'/') +
                                     QStringLiteral("/places.sqlite"));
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

namespace {

// A profile of a Chromium-family browser that stands in its folder alone (Opera's).
void AddChromiumProfile(const QString &profileDir, const QString &kind, QList<TBookmarkStore> &stores)
{
    const QString bookmarks = profileDir + QStringLiteral("/Bookmarks");
    if (QFileInfo(bookmarks).isFile())
        stores.append({kind, bookmarks, OrFolderName(ChromiumProfileName(bookmarks), bookmarks)});
}

// A file that is a store of its own, named as given.
void AddFile(const QString &path, const QString &kind, const QString &name, QList<TBookmarkStore> &stores)
{
    if (QFileInfo(path).isFile())
        stores.append({kind, path, name});
}

// The Chromium-family browsers: below the configuration folder (each profile in a folder of its
// own), and as the flatpak and snap packages keep them, below the home.
struct TChromiumFamily
{
    const char *Kind;
    const char *Config;
    const char *Flatpak; // the flatpak's application id; null: none
    const char *Snap;    // the folder below the home where the snap keeps it; null: none
};

void AddLinuxStores(const QString &home, const QString &config, QList<TBookmarkStore> &stores)
{
    // The data folder, as the browsers find it: $XDG_DATA_HOME, else ~/.local/share.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(data))
        data = home + QStringLiteral("/.local/share");
    const QString flatpak = home + QStringLiteral("/.var/app/");
    const QList<std::pair<QString, QString>> firefox = {
        // Debian's current firefox-esr keeps its profiles here; older versions in ~/.mozilla.
        {u"Firefox"_qs, config + QStringLiteral("/mozilla/firefox")},
        {u"Firefox"_qs, home + QStringLiteral("/.mozilla/firefox")},
        {u"Firefox (snap)"_qs, home + QStringLiteral("/snap/firefox/common/.mozilla/firefox")},
        {u"Firefox (flatpak)"_qs, flatpak + QStringLiteral("org.mozilla.firefox/.mozilla/firefox")},
        {u"LibreWolf"_qs, home + QStringLiteral("/.librewolf")},
        {u"LibreWolf (flatpak)"_qs, flatpak + QStringLiteral("io.gitlab.librewolf-community/.librewolf")},
        {u"Waterfox"_qs, home + QStringLiteral("/.waterfox")},
        {u"Waterfox (flatpak)"_qs, flatpak + QStringLiteral("net.waterfox.waterfox/.waterfox")},
        {u"Floorp"_qs, home + QStringLiteral("/.floorp")},
        {u"Floorp (flatpak)"_qs, flatpak + QStringLiteral("one.ablaze.floorp/.floorp")},
        {u"Pale Moon"_qs, home + QStringLiteral("/.moonchild productions/pale moon")},
        {u"SeaMonkey"_qs, home + QStringLiteral("/.mozilla/seamonkey")},
    };
    for (const auto &[kind, folder] : firefox)
        AddFirefox(folder, kind, stores);
    static const TChromiumFamily chromium[] = {
        {"Chromium", "chromium", "org.chromium.Chromium", "snap/chromium/common/chromium"},
        {"Google Chrome", "google-chrome", "com.google.Chrome", nullptr},
        {"Microsoft Edge", "microsoft-edge", "com.microsoft.Edge", nullptr},
        {"Brave", "BraveSoftware/Brave-Browser", "com.brave.Browser",
         "snap/brave/current/.config/BraveSoftware/Brave-Browser"},
        {"Vivaldi", "vivaldi", "com.vivaldi.Vivaldi", nullptr},
        {"Yandex", "yandex-browser", nullptr, nullptr},
        {"Yandex (beta)", "yandex-browser-beta", nullptr, nullptr},
    };
    for (const TChromiumFamily &browser : chromium) {
        const QString kind = QString::fromLatin1(browser.Kind);
        const QString folder = QString::fromLatin1(browser.Config);
        AddChromium(config + u'/' + folder, kind, stores);
        if (browser.Flatpak)
            AddChromium(flatpak + QString::fromLatin1(browser.Flatpak) + QStringLiteral("/config/") + folder,
                        kind + QStringLiteral(" (flatpak)"), stores);
        if (browser.Snap)
            AddChromium(home + u'/' + QString::fromLatin1(browser.Snap), kind + QStringLiteral(" (snap)"),
                        stores);
    }
    // Opera keeps its one profile in its folder itself.
    for (const char *opera : {"opera", "opera-beta", "opera-developer"}) {
        const QString name = QString::fromLatin1(opera);
        const QString kind = name == u"opera"        ? u"Opera"_qs
                             : name == u"opera-beta" ? u"Opera (beta)"_qs
                                                     : u"Opera (developer)"_qs;
        AddChromiumProfile(config + u'/' + name, kind, stores);
        AddChromiumProfile(flatpak + QStringLiteral("com.opera.Opera/config/") + name,
                           kind + u" (flatpak)"_qs, stores);
        AddChromiumProfile(home + QStringLiteral("/snap/opera/current/.config/") + name, kind + u" (snap)"_qs,
                           stores);
    }
    // Falkon: a bookmarks.json in each of its profiles' folders.
    for (const auto &[kind, profiles] :
         {std::pair{u"Falkon"_qs, config + QStringLiteral("/falkon/profiles")},
          std::pair{u"Falkon (flatpak)"_qs,
                    flatpak + QStringLiteral("org.kde.falkon/config/falkon/profiles")}}) {
        const QDir dir(profiles);
        for (const QString &profile : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            AddFile(dir.filePath(profile + QStringLiteral("/bookmarks.json")), kind, profile, stores);
    }
    // qutebrowser: its bookmarks and its quickmarks, where its configuration (or, run with a
    // folder of its own, its data) stands.
    for (const auto &[kind, folder] :
         {std::pair{u"qutebrowser"_qs, config + QStringLiteral("/qutebrowser")},
          std::pair{u"qutebrowser"_qs, data + QStringLiteral("/qutebrowser")},
          std::pair{u"qutebrowser (flatpak)"_qs,
                    flatpak + QStringLiteral("org.qutebrowser.qutebrowser/config/qutebrowser")}}) {
        AddFile(folder + QStringLiteral("/bookmarks/urls"), kind, QStringLiteral("bookmarks"), stores);
        AddFile(folder + QStringLiteral("/quickmarks"), kind, QStringLiteral("quickmarks"), stores);
    }
    // Konqueror's bookmarks, which KDE's bookmark editor keeps too: an XBEL file.
    for (const auto &[kind, path] :
         {std::pair{u"Konqueror"_qs, data + QStringLiteral("/konqueror/bookmarks.xml")},
          std::pair{u"Konqueror"_qs, home + QStringLiteral("/.kde/share/apps/konqueror/bookmarks.xml")},
          std::pair{u"Konqueror"_qs, home + QStringLiteral("/.kde4/share/apps/konqueror/bookmarks.xml")},
          std::pair{u"Konqueror (flatpak)"_qs,
                    flatpak + QStringLiteral("org.kde.konqueror/data/konqueror/bookmarks.xml")}})
        AddFile(path, kind, QStringLiteral("bookmarks"), stores);
    const QString favorites = home + QStringLiteral("/Favorites");
    if (QFileInfo(favorites).isDir())
        stores.append({QStringLiteral("Favorites"), favorites, QStringLiteral("Favorites")});
}

// The root the system's own folders (/proc, /mnt, /media, /run/media) are looked for below: "" but
// in tests, which build such a tree of their own (PULMEK_SYSTEM_ROOT).
QString SystemRoot()
{
    return qEnvironmentVariable("PULMEK_SYSTEM_ROOT");
}

// Whether this runs under Windows' subsystem for Linux.
bool UnderWsl(const QString &root)
{
    if (QFileInfo::exists(root + QStringLiteral("/proc/sys/fs/binfmt_misc/WSLInterop")))
        return true;
    const TFileBytes release =
        ReadRegularFile(QFile::encodeName(root + QStringLiteral("/proc/sys/kernel/osrelease")), 4096);
    return release.Read && (release.Bytes.contains("microsoft") || release.Bytes.contains("Microsoft") ||
                            release.Bytes.contains("WSL"));
}

// The folders where Windows may be mounted: under WSL every drive of /mnt (/mnt/c...); on any
// machine a partition of a file system Windows writes (NTFS, FAT, exFAT) mounted below /mnt,
// /media/USER or /run/media/USER. Found in the table of mounts, so that no mount is touched
// that is none of these: a network share that no longer answers would hold the search.
QStringList WindowsMounts(const QString &root)
{
    const bool wsl = UnderWsl(root);
    const TFileBytes mounts =
        ReadRegularFile(QFile::encodeName(root + QStringLiteral("/proc/self/mounts")), 4 << 20);
    QStringList found;
    if (!mounts.Read)
        return found;
    static const QByteArrayList windowsTypes = {"ntfs", "ntfs3", "fuseblk", "vfat", "msdos", "exfat"};
    for (const QByteArray &line : mounts.Bytes.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3)
            continue;
        // Blanks and other bytes in a mount point are written as octal escapes.
        QByteArray point = fields.at(1);
        for (qsizetype i = point.indexOf('\\'); i >= 0 && i + 3 < point.size();
             i = point.indexOf('\\', i + 1))
            point.replace(i, 4, QByteArray(1, char(point.mid(i + 1, 3).toInt(nullptr, 8))));
        const QStringList parts = QFile::decodeName(point).split(u'/', Qt::SkipEmptyParts);
        const bool drive = wsl && parts.size() == 2 && parts.at(0) == u"mnt" && parts.at(1).size() == 1 &&
                           parts.at(1).at(0).isLetter();
        const bool partition =
            windowsTypes.contains(fields.at(2)) &&
            ((parts.size() == 2 && parts.at(0) == u"mnt") || (parts.size() == 3 && parts.at(0) == u"media") ||
             (parts.size() == 4 && parts.at(0) == u"run" && parts.at(1) == u"media"));
        if (drive || partition)
            found.append(root + u'/' + parts.join(u'/'));
    }
    found.removeDuplicates();
    return found;
}

// The stores of a Windows home (Users/NAME): its Favorites folder and its browsers' profiles, as
// Windows keeps them below AppData.
void AddWindowsHome(const QString &home, const QString &user, QList<TBookmarkStore> &stores)
{
    const QString of = QStringLiteral(" (Windows: %1)").arg(user);
    const QString favorites = home + QStringLiteral("/Favorites");
    if (QFileInfo(favorites).isDir())
        stores.append({QStringLiteral("Favorites") + of, favorites, QStringLiteral("Favorites")});
    const QString local = home + QStringLiteral("/AppData/Local/");
    const QString roaming = home + QStringLiteral("/AppData/Roaming/");
    static const std::pair<const char *, const char *> chromium[] = {
        {"Google Chrome", "Google/Chrome/User Data"},
        {"Microsoft Edge", "Microsoft/Edge/User Data"},
        {"Brave", "BraveSoftware/Brave-Browser/User Data"},
        {"Vivaldi", "Vivaldi/User Data"},
        {"Chromium", "Chromium/User Data"},
        {"Yandex", "Yandex/YandexBrowser/User Data"},
    };
    for (const auto &[kind, folder] : chromium)
        AddChromium(local + QString::fromLatin1(folder), QString::fromLatin1(kind) + of, stores);
    AddChromiumProfile(roaming + QStringLiteral("Opera Software/Opera Stable"), QStringLiteral("Opera") + of,
                       stores);
    AddChromiumProfile(roaming + QStringLiteral("Opera Software/Opera GX Stable"),
                       QStringLiteral("Opera GX") + of, stores);
    AddFirefox(roaming + QStringLiteral("Mozilla/Firefox"), QStringLiteral("Firefox") + of, stores);
    AddFirefox(roaming + QStringLiteral("librewolf"), QStringLiteral("LibreWolf") + of, stores);
}

void AddWindowsStores(QList<TBookmarkStore> &stores)
{
    // Windows' own folders in Users are no one's home.
    static const QStringList system = {u"All Users"_qs, u"Default"_qs,      u"Default User"_qs,
                                       u"Public"_qs,    u"defaultuser0"_qs, u"WDAGUtilityAccount"_qs};
    for (const QString &mount : WindowsMounts(SystemRoot())) {
        const QDir users(mount + QStringLiteral("/Users"));
        if (!users.exists())
            continue;
        for (const QString &user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (!system.contains(user, Qt::CaseInsensitive))
                AddWindowsHome(users.filePath(user), user, stores);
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
    AddLinuxStores(home, config, stores);
    AddWindowsStores(stores);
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
