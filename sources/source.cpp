#include "sources/source.h"

#include <sys/stat.h>

#include "platform/dirlist.h"
#include "sources/bookmarkfile.h"
#include "sources/folder.h"

std::unique_ptr<TStepSource> OpenSource(const QString &base)
{
    QByteArray native = NativePath(base);
    struct stat st;
    if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        const TBookmarkFileKind kind = BookmarkFileKind(native);
        return std::make_unique<TBookmarkFileSource>(kind, base, std::move(native));
    }
    return std::make_unique<TFolderSource>(base, std::move(native));
}
