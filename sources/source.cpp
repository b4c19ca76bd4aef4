#include "sources/source.h"

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "platform/dirlist.h"
#include "platform/error.h"
#include "platform/language.h"
#include "sources/bookmarkfile.h"
#include "sources/folder.h"

namespace {

// Passes on one folder of a tree and what it holds, as the tree's base: the folder whose titles
// from below the base are Titles. Every other step is left out. The first such folder is taken.
class TFolderPick : public TStepSink
{
public:
    TFolderPick(TStepSink &sink, QStringList titles) : FSink(sink), FTitles(std::move(titles)) {}

    void Add(const TStepView &step) override
    {
        if (FPassing > 0) {
            FPassing += step.Kind == TWalkStep::FolderBegin ? 1 : step.Kind == TWalkStep::FolderEnd ? -1 : 0;
            FSink.Add(step);
            FFound = true;
            return;
        }
        if (step.Kind == TWalkStep::FolderBegin) {
            // Depth 0 is the tree's base; a folder at depth d is on the path while the folders
            // above it are and its title is the path's d-th.
            const qsizetype depth = FDepth++;
            if (depth > 0 && !FFound && FMatched == depth - 1 &&
                step.Text(TStepText::Title) == FTitles[depth - 1]) {
                FMatched = depth;
                if (FMatched == FTitles.size()) {
                    FPassing = 1;
                    FSink.Add(step);
                }
            }
        } else if (step.Kind == TWalkStep::FolderEnd) {
            if (--FDepth <= FMatched && FMatched < FTitles.size()) {
                FNearest = std::max(FNearest, FMatched);
                FMatched = FDepth - 1;
            }
        } else if ((++FLeftOut & 1023) == 0 && !FSink.KeepGoing()) {
            throw ERunStopped();
        }
    }
    bool KeepGoing() override { return FSink.KeepGoing(); }
    bool StopAsked() const override { return FSink.StopAsked(); }

    bool Found() const { return FFound; }
    // How many of the path's folders, from the top, the tree has.
    qsizetype Nearest() const { return std::max(FNearest, FMatched); }

private:
    TStepSink &FSink;
    QStringList FTitles;
    qsizetype FDepth = 0;
    qsizetype FMatched = 0; // how many of Titles the folder at hand and those above it match
    qsizetype FNearest = 0; // the most that any folder matched
    qsizetype FPassing = 0; // > 0: within the folder taken, at that depth
    qsizetype FLeftOut = 0;
    bool FFound = false;
};

// The titles of a base's folders below a bookmarks file: "/" parts them, "\/" is a "/" within a
// title.
QStringList FolderTitles(QStringView path)
{
    QStringList titles{QString()};
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == u'\\' && i + 1 < path.size() && path[i + 1] == u'/') {
            titles.back() += u'/';
            ++i;
        } else if (path[i] == u'/') {
            titles.append(QString());
        } else {
            titles.back() += path[i];
        }
    }
    return titles;
}

// Where a base names no file or folder: the bookmarks file it begins with, and the path of folders
// through that file after it. Nothing where no part of it is a regular file.
struct TFileFolder
{
    QString File;
    QStringList Titles;
};
std::optional<TFileFolder> SplitFileFolder(const QString &base)
{
    for (qsizetype slash = base.lastIndexOf(u'/'); slash > 0; slash = base.lastIndexOf(u'/', slash - 1)) {
        const QString file = base.left(slash);
        struct stat st;
        if (::stat(NativePath(file).constData(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode))
            return std::nullopt;
        QStringList titles = FolderTitles(QStringView(base).sliced(slash + 1));
        // A slash at the end names the file's base itself.
        if (titles.size() == 1 && titles.front().isEmpty())
            titles.clear();
        return TFileFolder{file, titles};
    }
    return std::nullopt;
}

// One folder of a bookmarks file as a source of its own.
class TFileFolderSource : public TStepSource
{
public:
    TFileFolderSource(std::unique_ptr<TStepSource> file, QString fileName, QString base, QStringList titles)
        : FFile(std::move(file)), FFileName(std::move(fileName)), FBase(std::move(base)),
          FTitles(std::move(titles))
    {
    }
    void Open() override { FFile->Open(); }
    void Run(TStepSink &sink) override
    {
        if (FTitles.isEmpty()) {
            FFile->Run(sink);
            return;
        }
        TFolderPick pick(sink, FTitles);
        FFile->Run(pick);
        if (pick.Found())
            return;
        // The nearest folder, written as a base names it.
        QString nearest = FFileName;
        for (const QString &title : FTitles.first(pick.Nearest()))
            nearest += u'/' + QString(title).replace(u'/', QStringLiteral("\\/"));
        throw EPulmekError(
            Pulmek::tr(
                "The folder \"%1\" is not in the bookmarks file; the nearest folder that is there is \"%2\"")
                .arg(FBase, nearest));
    }

private:
    std::unique_ptr<TStepSource> FFile;
    QString FFileName;
    QString FBase;
    QStringList FTitles;
};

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
            const bool found = ::stat(native.constData(), &st) == 0;
            std::optional<TFileFolder> folder;
            if (!found && (errno == ENOENT || errno == ENOTDIR))
                folder = SplitFileFolder(FBase);
            if (found && S_ISREG(st.st_mode)) {
                const TBookmarkFileKind kind = BookmarkFileKind(native);
                FSource = std::make_unique<TBookmarkFileSource>(kind, std::move(native), FWants, FInputs);
            } else if (folder) {
                // A folder inside a bookmarks file.
                QByteArray file = NativePath(folder->File);
                if (FInputs)
                    FInputs->AddPath(file);
                const TBookmarkFileKind kind = BookmarkFileKind(file);
                FSource = std::make_unique<TFileFolderSource>(
                    std::make_unique<TBookmarkFileSource>(kind, std::move(file), FWants, FInputs),
                    folder->File, FBase, folder->Titles);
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
