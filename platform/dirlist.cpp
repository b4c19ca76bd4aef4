/*
 * Lists folders, climbs from a folder to the root, and turns paths held as text into the bytes
 * that open them. The listing and the climb both open through OpenWaitingForDescriptor, so a
 * shortage of descriptors delays them before it fails them. Both take a folder's device and inode
 * from the open descriptor, so the ids from one can be compared with those from the other. No
 * state is kept between calls.
 */
#include "platform/dirlist.h"

#include "platform/fd.h"
#include "platform/text.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path to list: an empty folder path stands for the root, as "\*.*" does on the current drive.
QByteArray ListingPath(const QByteArray &nativeDir)
{
    return nativeDir.isEmpty() ? QByteArray("/") : nativeDir;
}

class TDirHandle
{
public:
    explicit TDirHandle(const QByteArray &path)
        : FDir(OpenWaitingForDescriptor([&path] { return ::opendir(path.constData()); }))
    {
    }
    ~TDirHandle()
    {
        if (FDir)
            ::closedir(FDir);
    }
    // A copy would close the same DIR twice.
    TDirHandle(const TDirHandle &) = delete;
    TDirHandle &operator=(const TDirHandle &) = delete;
    DIR *get() const { return FDir; }

private:
    DIR *FDir;
};

bool Identity(DIR *dir, TFolderId &id)
{
    struct stat st;
    if (::fstat(::dirfd(dir), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

} // namespace

bool ListFolder(const QByteArray &nativeDir, std::vector<TDirEntry> &entries, TFolderId &id, int *error)
{
    entries.clear();
    TDirHandle dir(ListingPath(nativeDir));
    if (!dir.get() || !Identity(dir.get(), id)) {
        // Read before the return destroys dir, since closing the handle may change errno.
        if (error)
            *error = errno;
        return false;
    }
    const int fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent *ent = ::readdir(dir.get());
        if (!ent)
            break; // the end, or a folder that vanished while it was listed: keep what came
        const char *name = ent->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        TDirEntry entry;
        entry.Name = QByteArray(name);
        unsigned char type = ent->d_type;
        // Other types are taken from the entry without a stat call. Here the flag 0 makes fstatat
        // follow the link, and looking the name up from fd keeps it in the folder being listed
        // even if its path changes meanwhile.
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, name, &st, 0) != 0) {
                type = DT_UNKNOWN; // a dangling link: a file that cannot be read
                entry.Error = errno;
            } else if (S_ISDIR(st.st_mode))
                type = DT_DIR;
            else if (S_ISREG(st.st_mode))
                type = DT_REG;
            else
                type = DT_UNKNOWN;
        }
        entry.IsFolder = type == DT_DIR;
        entry.IsRegular = type == DT_REG;
        entries.push_back(std::move(entry));
    }
    return true;
}

QByteArray NativePath(const QString &path)
{
    QByteArray native;
    native.reserve(path.size());
    for (qsizetype start = 0;;) {
        qsizetype end = path.indexOf(PathSeparator, start);
        const bool last = end < 0;
        if (last)
            end = path.size();
        const QStringView name = QStringView(path).sliced(start, end - start);
        const QByteArray utf8 = name.toUtf8();
        QByteArray legacy;
        struct stat st;
        // The tests that need no disk come first, so an ASCII name costs no lstat. Bytes that are
        // valid UTF-8 are never tried as legacy, as such a name is not shown as Windows-1252. For
        // "é" the UTF-8 bytes C3 A9 are looked up first, then E9. native already holds the parents
        // as found, so each name is sought in its real folder.
        if (!IsAscii(utf8) && EncodeWindows1252(name, legacy) && !legacy.isValidUtf8() &&
            ::lstat((native + utf8).constData(), &st) != 0 &&
            ::lstat((native + legacy).constData(), &st) == 0)
            native += legacy;
        else
            native += utf8;
        if (last)
            return native;
        native += '/';
        start = end + 1;
    }
}

int FreeDescriptors()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1 << 20;
    int held = 64;
    if (DIR *fds = ::opendir("/proc/self/fd")) {
        held = -3; // ".", ".." and the listing's own
        while (::readdir(fds))
            ++held;
        ::closedir(fds);
    }
    // Capped before the cast, so a huge limit fits an int. With a limit of 1024 and descriptors 0
    // to 2 open, the loop reads six entries, held is 3 and the result 1021.
    return int(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - std::max(held, 0);
}

std::vector<TFolderId> FolderAncestors(const QByteArray &nativeDir)
{
    std::vector<TFolderId> ancestors;
    TFd fd(OpenWaitingForDescriptor([&nativeDir] {
        return ::open(ListingPath(nativeDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    struct stat st;
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0)
        return ancestors;
    TFolderId below{st.st_dev, st.st_ino};
    // ".." of the root is the root itself; the bound only guards against a file system that lies.
    for (int depth = 0; depth < 4096; ++depth) {
        // The new descriptor is opened relative to the old one before Reset closes that.
        fd.Reset(OpenWaitingForDescriptor(
            [&fd] { return ::openat(fd.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0)
            break;
        const TFolderId id{st.st_dev, st.st_ino};
        if (id == below)
            break;
        // Nearest first, without the folder itself: the root gives an empty list, and a parent
        // that cannot be opened ends it early.
        ancestors.push_back(id);
        below = id;
    }
    return ancestors;
}
