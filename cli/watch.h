#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

#include "platform/dirlist.h"

// Keeps a page current: watches what its sources are made of (every folder and file of a folder
// tree; a bookmarks file, a database and its write-ahead log, and the folder they lie in, where a
// browser replaces them) and calls regenerate once they have been quiet for a second after a
// change. A folder event counts only when the folder's entries changed, leaving out the page and
// its temporary files, so that a page written into a watched folder does not call for itself
// again. Watching uses inotify and costs nothing while nothing changes; a tree with more folders
// and files than the system lets one program watch is looked at every few seconds instead, which
// is said once on standard error.
class TSourceWatch : public QObject
{
public:
    TSourceWatch(const QStringList &bases, const QString &page, std::function<void()> regenerate);
    // What the sources hold as the first page is made: call before making it, and Watch() after.
    void Remember();
    // Watches what the sources are made of now; what changed since Remember() counts as changed.
    void Watch();

    static constexpr int QuietMs = 1000;
    static constexpr int PollMs = 3000;

private:
    // A path's stamp: a folder's entries, a file's identity, size and time of change.
    QByteArray Stamp(const QString &path) const;
    QByteArray FolderStamp(const std::vector<TDirEntry> &entries) const;
    void Changed(const QString &path);
    void Quiet();
    void Poll();
    // Looks at every folder and file every few seconds from now on, in place of the watcher.
    void StartPolling();
    // Makes the page anew.
    void Renew();
    // Whether a stamp differs from the one remembered (an empty one is never compared).
    bool Differs(const QString &path, const QByteArray &stamp) const;
    // Every path to watch, with its stamp.
    std::map<QString, QByteArray> Collect() const;
    void CollectTree(const QByteArray &native, std::map<QString, QByteArray> &into) const;

    QStringList FBases;
    QString FPageName; // the page's own name: it and its temporary files are left out
    std::function<void()> FRegenerate;
    QFileSystemWatcher FWatcher;
    QTimer FQuiet;
    QTimer FPoll;
    bool FPolling = false;
    std::map<QString, QByteArray> FStamps; // as the last page was begun
    std::map<QString, QByteArray> FLastPoll;
    // The folders that hold a bookmarks file: an event there stands for the files it holds.
    std::map<QString, QStringList> FFileFolders;
    QSet<QString> FPending;
};
