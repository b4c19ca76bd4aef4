#pragma once

#include <QByteArray>
#include <map>
#include <mutex>
#include <set>

// What a run's sources read, for whoever keeps the page current: folders of which every entry
// counts (the folders of a folder tree) and folders of which only some names count (where a
// bookmarks file lies, beside it its database's log and the browser's icon store, and the name a
// base is found by). Folders are absolute paths, in their native bytes. Sources add to it from
// their own thread while they read.
class TSourceInputs
{
public:
    struct TFolder
    {
        bool All = false;            // every entry counts
        std::set<QByteArray> Names;  // otherwise these names
        std::set<QByteArray> Exists; // of them, those that were there when read
    };
    using TFolders = std::map<QByteArray, TFolder>;

    // Every entry of the folder.
    void AddFolder(const QByteArray &folder);
    // The name in its folder; existed: whether it was there when read.
    void AddName(const QByteArray &folder, const QByteArray &name, bool existed);
    // The entry a path names, in the folder it is in: a path relative to the current folder is
    // made absolute first. Whether it exists is looked at (a link that leads nowhere exists).
    void AddPath(const QByteArray &path);
    // What was added since the last time, and nothing from then on.
    TFolders Take();

private:
    std::mutex FMutex;
    TFolders FFolders;
};

// An absolute path of a native path, relative to the current folder; "." and ".." steps and
// doubled separators taken out by their text (links are not followed).
QByteArray AbsoluteNativePath(const QByteArray &path);
