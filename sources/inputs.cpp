/*
 * Gathers what sources read into one map keyed by folder, guarded by a mutex because adding and
 * taking may happen on different threads. AddPath makes its path absolute, splits it at the last
 * slash and leaves the locking to AddName.
 */
#include "sources/inputs.h"

#include <QByteArrayList>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

void TSourceInputs::AddFolder(const QByteArray &folder)
{
    const std::lock_guard lock(FMutex);
    FFolders[folder].All = true;
}

void TSourceInputs::AddName(const QByteArray &folder, const QByteArray &name, bool existed)
{
    const std::lock_guard lock(FMutex);
    TFolder &entry = FFolders[folder];
    entry.Names.insert(name);
    // A name once recorded as existing stays so, even if a later call finds it gone.
    if (existed)
        entry.Exists.insert(name);
}

void TSourceInputs::AddPath(const QByteArray &path)
{
    const QByteArray absolute = AbsoluteNativePath(path);
    const qsizetype slash = absolute.lastIndexOf('/');
    if (slash < 0 || slash == absolute.size() - 1)
        return; // the root names no entry of a folder
    struct stat st;
    // "/a/b" gives folder "/a" and name "b"; for "/a" the part before the slash is empty, so "/"
    // stands in.
    AddName(slash == 0 ? QByteArray("/") : absolute.left(slash), absolute.mid(slash + 1),
            ::lstat(absolute.constData(), &st) == 0);
}

TSourceInputs::TFolders TSourceInputs::Take()
{
    const std::lock_guard lock(FMutex);
    // Swapped under the lock, so no addition is lost between reading and emptying.
    return std::exchange(FFolders, {});
}

QByteArray AbsoluteNativePath(const QByteArray &path)
{
    QByteArray full = path;
    if (!full.startsWith('/')) {
        std::vector<char> buffer(4096);
        while (!::getcwd(buffer.data(), buffer.size()) && errno == ERANGE)
            buffer.resize(buffer.size() * 2);
        full = QByteArray(buffer.data()) + '/' + path;
    }
    QByteArrayList parts;
    for (const QByteArray &part : full.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            // At the root ".." has nothing to remove: "/a/../../b" becomes "/b".
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}
