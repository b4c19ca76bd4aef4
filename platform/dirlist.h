#pragma once

#include <QByteArray>
#include <functional>
#include <sys/types.h>
#include <vector>

// One entry of a folder, "." and ".." left out. Links are followed: a link to a folder is a folder.
struct TDirEntry
{
    QByteArray Name; // the name's own bytes, as the file system holds them
    bool IsFolder = false;
    bool IsRegular = false; // only regular files are ever opened
    int Error = 0;          // a link that cannot be followed (dangling, a loop): the reason (errno)
};

// Identity of a folder, to find cycles through links.
struct TFolderId
{
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFolderId &) const = default;
};

struct TFolderIdHash
{
    size_t operator()(const TFolderId &id) const noexcept
    {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.Inode) *
                                                   0x9E3779B97F4A7C15ULL ^
                                               static_cast<unsigned long long>(id.Device));
    }
};

// Lists every entry of a folder, hidden ones included. Returns false, with no entries, when the
// folder cannot be listed (gone, no access, not a folder); error then receives the reason (errno).
// id receives the folder's identity.
bool ListFolder(const QByteArray &nativeDir, std::vector<TDirEntry> &entries, TFolderId &id,
                int *error = nullptr);

// The bytes that open a path given as text. A name that is not valid UTF-8 is shown decoded as
// Windows-1252; such a name is found again by its Windows-1252 bytes when its UTF-8 bytes name
// nothing on disk, so a path read back from the settings or typed as shown still opens.
QByteArray NativePath(const QString &path);

// The folders above a folder, up to the root of the file system, as they are on disk (a link in the
// path is resolved first). A link inside a walked tree that leads to one of them leads back up.
std::vector<TFolderId> FolderAncestors(const QByteArray &nativeDir);
