#pragma once

#include <QByteArray>
#include <sys/types.h>
#include <vector>

// One entry of a folder, "." and ".." left out. Links are followed: a link to a folder is a folder.
struct TDirEntry
{
    QByteArray Name; // the name's own bytes, as the file system holds them
    bool IsFolder = false;
    bool IsRegular = false; // only regular files are ever opened
};

// Identity of a folder, to find cycles through links.
struct TFolderId
{
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFolderId &) const = default;
};

// Lists every entry of a folder, hidden ones included. Returns false, with no entries, when the
// folder cannot be listed (gone, no access, not a folder). id receives the folder's identity.
bool ListFolder(const QByteArray &nativeDir, std::vector<TDirEntry> &entries, TFolderId &id);
