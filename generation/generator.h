#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "generation/formstate.h"
#include "generation/textops.h"
#include "sources/walkstep.h"

// The error shown when a run is started without a base folder.
inline constexpr char NoFolderChosenMessage[] =
    "No folder chosen: select a Favorites (bookmarks) directory first";

// Page generation: the run started and stopped by the Generate/Stop button. The base (and each of
// the further sources after it, whose blocks follow its own) names a source (a folder tree walked depth
// first, files before subfolders, each sorted by the locale without regard to case; or a bookmarks file in
// its own order), whose steps fill the templates into FOutput: the Header, each folder's Folder Header, its
// bookmarks' Url Data blocks and its subfolders, its Folder Footer, then the Footer.
class TPageGenerator : public TFormState
{
public:
    // Starts a run when none goes, asks the running one to stop otherwise. A click while a stopped
    // run is still unwinding is ignored, so one page never mixes two runs. An empty base, or a
    // source that cannot be read, raises an error: the last page stays.
    void ButtonStartClick();

    // The text escaped by the entity table when FEncode is on, unchanged otherwise.
    QString EncodeText(const QString &text) const;
    // The folder's path below its source's base (FBaseDir for the first source: the first FBaseDir
    // length + 1 characters dropped), encoded.
    QString RelativePath(const QString &folder) const;
    // RelativePath with every path separator turned into a space.
    QString RelativePathSpaced(const QString &folder) const;

    bool Running() const { return FRunning; }
    // Progress of the current (or last) run.
    qint64 FolderCount() const { return FFolderCount; }
    qint64 BookmarkCount() const { return FBookmarkCount; }
    // Bookmarks of the current (or last) run whose file gave no URL.
    qint64 MissingUrlCount() const { return FMissingUrlCount; }
    // Parts of the source that the current (or last) run could not read, and the first of them,
    // each as "what: why".
    qint64 ProblemCount() const { return FProblemCount; }
    const QStringList &FirstProblems() const { return FFirstProblems; }
    static constexpr int FirstProblemsKept = 5;
    // What a front end shows after a run that could not read parts of its source.
    QString PartsNotReadMessage() const;
    // What the current (or last) run's sources had to tell (icons that could not be read), each
    // once.
    const QStringList &Notices() const { return FNotices; }
    // Whether the Url Data template asks for icons: only then are the browsers' icon stores read.
    bool IconsWanted() const;

protected:
    // Whether a run reads its source ahead on a second thread (TReadAhead) while this one expands
    // the templates. The page is the same either way; only when the source is read differs.
    virtual bool WalkAhead() const { return true; }
    // The source that the base names.
    virtual std::unique_ptr<TStepSource> MakeSource() const;
    // A part of the source that could not be read, as the run meets it ("what: why").
    virtual void PartNotRead(const QString &problem) { (void)problem; }
    // A notice of a source, the first time the run meets it.
    virtual void Noticed(const QString &notice) { (void)notice; }

private:
    class TInlineSink;

    void RunSource(TStepSource &source);
    void RunAhead(std::unique_ptr<TStepSource> source);
    // The page of this run begins: the last one is kept aside until this one is done.
    void BeginPage();
    void Take(TWalkStep &step);
    // The Header or Footer, with the date put in.
    void AppendTemplate(TTemplate which);
    // A Folder Header or Footer of a folder at the level given (the base is 1).
    void AppendFolderTemplate(TTemplate which, const QString &title, int level);
    // The date's values in FValueCache made for today.
    void UpdateDate();
    // Two spaces for each level above the first.
    const QString &Indent(int level);
    // The Url Data block of one bookmark, with the URL already read (null: none) and its icon.
    void AppendUrlData(const QString &dir, const QString &title, QString url, QByteArray icon);

    bool FRunning = false; // from the start of a run until it has returned, stop or not
    qint64 FFolderCount = 0;
    qint64 FBookmarkCount = 0;
    qint64 FMissingUrlCount = 0;
    qint64 FProblemCount = 0;
    QStringList FFirstProblems;
    QStringList FNotices;

    bool FPageBegun = false;
    TLineList FPreviousPage;
    // The folders open on the page: the path of the innermost (the base's path, then a separator
    // and a title for each folder below), where each one's path ends, and their titles.
    // The run's bases (FBaseDir first, then the further sources), and which one is being taken.
    QStringList FRunBases;
    qsizetype FRunSource = 0;
    const QString &SourceBase() const;
    QString FPath;
    std::vector<qsizetype> FPathEnds;
    std::vector<QString> FTitles;

    TUrlDataTemplate FUrlData; // the Url Data template as last split
    // Values of the Url Data template that belong to a folder or to the day.
    struct TValueCache
    {
        bool FolderValid = false;
        QString Dir;
        QString BaseDir;
        bool Encode = false;
        QString Relative;
        QString Spaced;
        QDate Date;
        QString Day;
        QString Month;
        QString Year;
    };
    TValueCache FValueCache;
    QString FIndent; // of the level last asked for
};
