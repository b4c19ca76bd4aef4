#include "cli/watch.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

#include "platform/dirlist.h"
#include "sources/walkstep.h"

namespace {

QByteArray FileStamp(const QByteArray &native)
{
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return QByteArrayLiteral("-");
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qlonglong(st.st_size)) + ':' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

// A path as text, the key it is known by: a name that is no valid UTF-8 does not survive decoding,
// so its bytes follow after a NUL (which no name holds), and two such names never become one.
QString PathKey(const QByteArray &native)
{
    QString key = QFile::decodeName(native);
    if (QFile::encodeName(key) != native)
        key += QChar(0) + QString::fromLatin1(native.toHex());
    return key;
}

// The file a base names when it is a bookmarks file (through a link, the file linked to, beside
// which its log lies); null when it is a folder.
QByteArray BookmarksFile(const QString &base)
{
    const QByteArray native = NativePath(base);
    struct stat st;
    if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return QByteArray();
    char resolved[PATH_MAX];
    return ::realpath(native.constData(), resolved) ? QByteArray(resolved) : native;
}

} // namespace

TSourceWatch::TSourceWatch(const QStringList &bases, const QString &page, std::function<void()> regenerate)
    : FBases(bases), FPageName(QFileInfo(page).fileName()), FRegenerate(std::move(regenerate))
{
    FQuiet.setSingleShot(true);
    FQuiet.setInterval(QuietMs);
    FPoll.setInterval(PollMs);
    connect(&FWatcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString &path) { Changed(path); });
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString &path) { Changed(path); });
    connect(&FQuiet, &QTimer::timeout, this, [this] { Quiet(); });
    connect(&FPoll, &QTimer::timeout, this, [this] { Poll(); });
}

QByteArray TSourceWatch::Stamp(const QString &path) const
{
    const QByteArray native = QFile::encodeName(path);
    std::vector<TDirEntry> entries;
    TFolderId id;
    return ListFolder(native, entries, id) ? FolderStamp(entries) : FileStamp(native);
}

QByteArray TSourceWatch::FolderStamp(const std::vector<TDirEntry> &entries) const
{
    std::vector<QByteArray> names;
    const QByteArray page = QFile::encodeName(FPageName);
    for (const TDirEntry &entry : entries)
        if (!entry.Name.startsWith(page))
            names.push_back(entry.Name);
    std::sort(names.begin(), names.end());
    QByteArray stamp("dir");
    for (const QByteArray &name : names)
        stamp += '\0' + name;
    return stamp;
}

void TSourceWatch::CollectTree(const QByteArray &base, std::map<QString, QByteArray> &into) const
{
    // Every folder and file below the base, each folder once (links may lead back).
    std::unordered_set<TFolderId, TFolderIdHash> seen;
    std::vector<std::pair<QByteArray, int>> folders{{base, 0}};
    const QByteArray page = QFile::encodeName(FPageName);
    while (!folders.empty()) {
        const auto [folder, depth] = folders.back();
        folders.pop_back();
        std::vector<TDirEntry> entries;
        TFolderId id;
        if (!ListFolder(folder, entries, id) || !seen.insert(id).second)
            continue;
        into[PathKey(folder)] = FolderStamp(entries);
        for (const TDirEntry &entry : entries) {
            const QByteArray path = folder + '/' + entry.Name;
            if (entry.IsFolder && depth < MaxFolderDepth)
                folders.emplace_back(path, depth + 1);
            else if (entry.IsRegular && !entry.Name.startsWith(page))
                into[PathKey(path)] = FileStamp(path);
        }
    }
}

std::map<QString, QByteArray> TSourceWatch::Collect() const
{
    std::map<QString, QByteArray> paths;
    for (const QString &base : FBases) {
        const QByteArray file = BookmarksFile(base);
        if (file.isNull()) {
            CollectTree(NativePath(base), paths);
            continue;
        }
        // A bookmarks file: the file, its log, and the folder they are in.
        for (const QByteArray &path : {file, file + "-wal"})
            paths[PathKey(path)] = FileStamp(path);
        paths.try_emplace(PathKey(file.left(std::max<qsizetype>(file.lastIndexOf('/'), 1))));
    }
    return paths;
}

void TSourceWatch::Remember()
{
    FStamps = Collect();
    FFileFolders.clear();
    for (const QString &base : FBases) {
        const QByteArray native = BookmarksFile(base);
        if (native.isNull())
            continue;
        const QString file = QFile::decodeName(native);
        QStringList &files = FFileFolders[QFileInfo(file).absolutePath()];
        files << file << file + QStringLiteral("-wal");
    }
}

bool TSourceWatch::Differs(const QString &path, const QByteArray &stamp) const
{
    const auto known = FStamps.find(path);
    if (known == FStamps.end())
        return !stamp.isEmpty() && stamp != "-";
    return !known->second.isEmpty() && stamp != known->second;
}

void TSourceWatch::Watch()
{
    const std::map<QString, QByteArray> now = Collect();
    // What changed while the page was made is made anew once quiet.
    bool changed = false;
    for (const auto &[path, stamp] : now)
        if (Differs(path, stamp)) {
            FPending.insert(path);
            changed = true;
        }
    if (changed)
        FQuiet.start();
    if (FPolling)
        return;
    const QStringList watched = FWatcher.files() + FWatcher.directories();
    if (!watched.isEmpty())
        FWatcher.removePaths(watched);
    QStringList paths;
    for (const auto &[path, stamp] : now)
        if (stamp != "-")
            paths << path;
    // A name that is no valid UTF-8 cannot be given to the watcher, which takes names as text.
    const qsizetype lost = std::count_if(paths.begin(), paths.end(),
                                         [](const QString &path) { return path.contains(QChar(0)); });
    if (lost > 0) {
        std::fprintf(stderr,
                     "pulmek-cli: %lld folders and files have names that are no valid UTF-8 and cannot be "
                     "watched; looking for changes every %d seconds instead\n",
                     qlonglong(lost), PollMs / 1000);
        StartPolling();
        return;
    }
    // Past the system's limit every path would fail with a warning of its own: not tried.
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    const qint64 limit = limitFile.open(QIODevice::ReadOnly) ? limitFile.readAll().trimmed().toLongLong() : 0;
    QStringList failed = paths;
    if (limit <= 0 || paths.size() < limit) {
        // Paths that fail (the limit reached with other programs' watches) are said once, below.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        failed = paths.isEmpty() ? QStringList() : FWatcher.addPaths(paths);
        qInstallMessageHandler(previous);
    }
    if (failed.isEmpty())
        return;
    // More than inotify allows: look at everything every few seconds instead.
    std::fprintf(stderr,
                 "pulmek-cli: %lld folders and files are more than the system lets a program watch; "
                 "looking for changes every %d seconds instead\n",
                 paths.size(), PollMs / 1000);
    StartPolling();
}

void TSourceWatch::StartPolling()
{
    const QStringList added = FWatcher.files() + FWatcher.directories();
    if (!added.isEmpty())
        FWatcher.removePaths(added);
    FPolling = true;
    FPoll.start();
}

void TSourceWatch::Renew()
{
    Remember();
    FRegenerate();
    Watch();
}

void TSourceWatch::Changed(const QString &path)
{
    FPending.insert(path);
    FQuiet.start(); // again: a second after the last change
}

void TSourceWatch::Quiet()
{
    // A change counts where a stamp differs from the one the last page was begun with.
    const QSet<QString> pending = std::exchange(FPending, {});
    bool changed = false;
    for (const QString &path : pending) {
        QStringList stamped{path};
        if (const auto folder = FFileFolders.find(path); folder != FFileFolders.end())
            stamped += folder->second;
        for (const QString &each : stamped)
            changed = changed || Differs(each, Stamp(each));
    }
    if (changed) {
        Renew();
        return;
    }
    if (FPolling)
        return;
    // A file put back under its name (a browser replaces its files) is watched by its name again.
    const QStringList files = FWatcher.files() + FWatcher.directories();
    const QSet<QString> watched(files.begin(), files.end());
    for (const QString &path : pending)
        if (!watched.contains(path) && QFileInfo::exists(path))
            FWatcher.addPath(path);
}

void TSourceWatch::Poll()
{
    std::map<QString, QByteArray> now = Collect();
    bool changed = now.size() != FStamps.size();
    for (const auto &[path, stamp] : now)
        changed = changed || Differs(path, stamp);
    if (!changed)
        return;
    // Made anew once a look finds nothing newer than the last one.
    if (now == FLastPoll) {
        FLastPoll.clear();
        Renew();
    } else {
        FLastPoll = std::move(now);
    }
}
