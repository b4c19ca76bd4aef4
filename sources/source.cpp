#include "sources/source.h"

#include <sys/stat.h>
#include <vector>

#include "platform/dirlist.h"
#include "sources/bookmarkfile.h"
#include "sources/folder.h"

namespace {

// Finds the kind when it is opened, on the source's own thread: even looking at a base on a
// network folder that stopped answering must not hold up the window.
class TBaseSource : public TStepSource
{
public:
    TBaseSource(QString base, TSourceWants wants, TSourceInputs *inputs)
        : FBase(std::move(base)), FWants(wants), FInputs(inputs)
    {
    }

    void Open() override
    {
        if (!FSource) {
            QByteArray native = NativePath(FBase);
            // The name the base is found by: it may be replaced, removed or made again, or be a
            // link given another target.
            if (FInputs)
                FInputs->AddPath(native);
            struct stat st;
            if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                const TBookmarkFileKind kind = BookmarkFileKind(native);
                FSource = std::make_unique<TBookmarkFileSource>(kind, std::move(native), FWants, FInputs);
            } else {
                FSource = std::make_unique<TFolderSource>(FBase, std::move(native), FWants, FInputs);
            }
        }
        FSource->Open();
    }
    void Run(TStepSink &sink) override
    {
        Open();
        FSource->Run(sink);
    }

private:
    QString FBase;
    TSourceWants FWants;
    TSourceInputs *FInputs;
    std::unique_ptr<TStepSource> FSource;
};

class TSourceList : public TStepSource
{
public:
    TSourceList(const QStringList &bases, TSourceWants wants, TSourceInputs *inputs)
    {
        for (const QString &base : bases)
            FSources.push_back(std::make_unique<TBaseSource>(base, wants, inputs));
    }
    void Open() override
    {
        for (const auto &source : FSources)
            source->Open();
    }
    void Run(TStepSink &sink) override
    {
        Open();
        for (const auto &source : FSources)
            source->Run(sink);
    }

private:
    std::vector<std::unique_ptr<TStepSource>> FSources;
};

} // namespace

std::unique_ptr<TStepSource> OpenSource(const QString &base, TSourceWants wants, TSourceInputs *inputs)
{
    return std::make_unique<TBaseSource>(base, wants, inputs);
}

std::unique_ptr<TStepSource> OpenSources(const QStringList &bases, TSourceWants wants, TSourceInputs *inputs)
{
    if (bases.size() == 1)
        return OpenSource(bases.first(), wants, inputs);
    return std::make_unique<TSourceList>(bases, wants, inputs);
}
