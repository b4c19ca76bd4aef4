#include "sources/source.h"

#include <sys/stat.h>

#include "platform/dirlist.h"
#include "sources/bookmarkfile.h"
#include "sources/folder.h"

namespace {

// Finds the kind when it runs, on the source's own thread: even looking at a base on a network
// folder that stopped answering must not hold up the window.
class TBaseSource : public TStepSource
{
public:
    explicit TBaseSource(QString base) : FBase(std::move(base)) {}

    void Run(TStepSink &sink) override
    {
        QByteArray native = NativePath(FBase);
        struct stat st;
        if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            const TBookmarkFileKind kind = BookmarkFileKind(native);
            FSource = std::make_unique<TBookmarkFileSource>(kind, std::move(native));
        } else {
            FSource = std::make_unique<TFolderSource>(FBase, std::move(native));
        }
        FSource->Run(sink);
    }
    // Steps are taken only once they were given, so the source is chosen by then.
    void Taken(TWalkStep &step) override { FSource->Taken(step); }

private:
    QString FBase;
    std::unique_ptr<TStepSource> FSource;
};

} // namespace

std::unique_ptr<TStepSource> OpenSource(const QString &base)
{
    return std::make_unique<TBaseSource>(base);
}
