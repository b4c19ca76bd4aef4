#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "generation/fields.h"
#include "generation/keptsteps.h"
#include "generation/linkcheck.h"
#include "generation/shape.h"
#include "generation/textops.h"
#include "platform/language.h"
#include "platform/linelist.h"
#include "platform/localdate.h"
#include "platform/scheme.h"
#include "sources/inputs.h"
#include "sources/walkstep.h"

// The error shown when a run is started without a base folder.
inline constexpr char NoFolderChosenMessage[] =
    QT_TRANSLATE_NOOP("Pulmek", "No folder chosen: select a Favorites (bookmarks) directory first");

// What a run tells the front end that starts it, on the run's own thread.
class TRunHost
{
public:
    virtual ~TRunHost() = default;
    // After every step of a run, and every few milliseconds while it waits for its source: the
    // front end applies what changed meanwhile, shows progress, or asks the run to stop.
    virtual void BetweenSteps() {}
    // A folder begun: its path as the page writes it ($path0).
    virtual void FolderEntered(const QString &path) { (void)path; }
    // A part of the source that could not be read, as the run meets it ("what: why").
    virtual void PartNotRead(const QString &problem) { (void)problem; }
    // A notice of a source (icons that could not be read), the first time the run meets it.
    virtual void Noticed(const QString &notice) { (void)notice; }
    // While the links are checked, a few times a second: how far the check has got.
    virtual void LinksChecking(const TLinkProgress &progress) { (void)progress; }
};

// Page generation: a run, started by Start() and stopped by Stop(). The scheme's base (and
// each of the further sources after it, whose blocks follow its own) names a source (a folder tree
// walked depth first, files before subfolders, each sorted by the locale without regard to case; or
// a bookmarks file in its own order), whose steps fill the scheme's templates into FOutput: the
// Header, each folder's Folder Header, its bookmarks' Url Data blocks and its subfolders, its
// Folder Footer, then the Footer. The scheme is its host's: a run reads each template, the
// encode setting and the base as it expands a block, so that a change made between steps applies
// from the next block on.
class TPageGenerator
{
public:
    TPageGenerator(const TScheme &scheme, TRunHost &host) : FScheme(scheme), FHost(host) {}
    TPageGenerator(const TPageGenerator &) = delete;
    TPageGenerator &operator=(const TPageGenerator &) = delete;

    // Makes the page on this thread, and returns when the run has ended, stopped or not; nothing
    // while a run goes, so that one page never mixes two runs. An empty base, a template's field
    // that cannot be made, or a source that cannot be read raises an error: the last page stays.
    // Where the scheme checks links, they are checked first; a run stopped meanwhile makes no page
    // (LinkCheckStopped()), and what was found by then is kept in the cache.
    void Start();
    // Asks the run to end, from any thread: the folders open are closed and the footer written.
    void Stop();

    // The steps of the last run are kept, when it gave at most this many bookmarks (and three
    // times as many steps), so that its page can be made again with the templates as they are
    // now, without reading its sources again.
    // Only a front end that shows the page again asks for this; the others keep nothing.
    static constexpr qint64 KeptBookmarksLimit = 100'000;
    void SetKeepSteps(bool keep) { FKeepSteps = keep; }
    // Whether RemakePage can make it: the steps are kept, no run goes, and the templates ask the
    // sources for nothing the last run did not read.
    bool CanRemakePage();
    // Makes the page of the last run again from its kept steps: the same page a run would make of
    // the same sources now. Nothing is said to the front end meanwhile. False where it cannot.
    bool RemakePage();

    // The text escaped by the entity table when the scheme's encode setting is on, unchanged
    // otherwise.
    QString EncodeText(const QString &text) const;
    // The folder's path below its source's base (for the first source, the scheme's base as it is
    // now: its length + 1 characters dropped), encoded.
    QString RelativePath(const QString &folder) const;
    // RelativePath with every path separator turned into a space.
    QString RelativePathSpaced(const QString &folder) const;

    bool Running() const { return FRunning.load(std::memory_order_relaxed); }
    // The steps the current (or last) run took.
    qint64 StepCount() const { return FStepCount; }
    // Progress of the current (or last) run.
    qint64 FolderCount() const { return FFolderCount; }
    qint64 BookmarkCount() const { return FBookmarkCount; }
    // Bookmarks the last run left out for the URL of one it kept, its sources merged.
    qint64 TwinCount() const { return FShapeCounts ? FShapeCounts->Twins.load() : 0; }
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
    // What the templates ask of the sources: icons ($icon, ${icon}) only then are the browsers'
    // icon stores read; details (${added}, ${tags}...) only then are they looked for. Raises what
    // a template's ${...} cannot make.
    TSourceWants SourceWants();

    // True while no run goes and once a stop is asked for.
    bool Stopped() const { return FStopped.load(std::memory_order_relaxed); }
    // The page: of the last run, or as far as the running one got. While a run goes on another
    // thread, read it only under OutputMutex(), which the run holds while it writes the page.
    TLineList &Output() { return FOutput; }
    const TLineList &Output() const { return FOutput; }
    std::mutex &OutputMutex() const { return FOutputMutex; }
    // One template's copy while its placeholders are replaced.
    QStringList &Buffer() { return FBuffer; }

    // The date of $day, $month and $year: today's (taken anew for each block) unless one is given.
    void SetDate(std::optional<QDate> date) { FDate = date; }
    QDate LocalDate() { return FDate ? *FDate : FDateClock.Today(); }
    // Whether a run reads its source ahead on a second thread (TReadAhead) while this one expands
    // the templates (the default), or on this one. The page is the same either way; only when the
    // source is read differs.
    void SetWalkAhead(bool ahead) { FWalkAhead = ahead; }
    // The check of links: where it keeps what it found (empty: TLinkCache::DefaultPath()), how it
    // finds a host's address (null: as the network stack connects), and whether the next run asks
    // again what the cache holds however recent.
    void SetLinkCachePath(const QString &path) { FLinkCachePath = path; }
    void SetHostResolver(std::shared_ptr<THostResolver> resolver) { FResolver = std::move(resolver); }
    void SetRecheck(bool recheck) { FRecheck = recheck; }
    // Whether the last run was stopped while its links were checked, before its page began.
    bool LinkCheckStopped() const { return FLinkCheckStopped; }
    // What the last run's check found: each link of its bookmarks, and of those how many were
    // asked (the others were in the cache) and how many are dead.
    const TLinkResults &Links() const { return *FLinks; }
    qint64 LinksAsked() const { return FLinksAsked; }
    qint64 DeadLinkCount() const { return FDeadLinks; }

    // Where a run's sources note what they read (for a watcher); none unless given.
    void SetInputs(TSourceInputs *inputs) { FInputs = inputs; }
    // What makes the source of a run's bases; OpenSources unless another is given.
    using TSourceMaker =
        std::function<std::unique_ptr<TStepSource>(const QStringList &bases, TSourceWants wants)>;
    void SetSourceMaker(TSourceMaker maker) { FSourceMaker = std::move(maker); }

private:
    class TInlineSink;
    class TKeptSource;

    void Run(std::unique_ptr<TStepSource> source, bool ahead);
    // Checks the links of the page's bookmarks (its sources read once for them) into links; false
    // where the run was stopped meanwhile.
    bool CheckPageLinks(const TSourceWants &wants, const TTreeShape &shape,
                        QHash<QString, TLinkResult> &links);
    // The page's links, read from its sources, each once, unchecked.
    void CollectLinks(const TSourceWants &wants, const TTreeShape &shape, QHash<QString, TLinkResult> &links);
    void RunSource(TStepSource &source);
    // Gives each step of the source, read ahead on a thread of its own, to take, pending events
    // handled after each, until the source ends or the run stops.
    template <typename F> void RunAhead(std::unique_ptr<TStepSource> source, F take);
    // The page of this run begins: the last one is kept aside until this one is done.
    void BeginPage();
    void Take(TWalkStep &step);
    // The Header or Footer, with the date put in.
    void AppendTemplate(TTemplate which);
    // What the page keeps of a folder while it is open: its title and what else its source holds.
    struct TOpenFolder
    {
        QString Title;
        qint64 Added = NoTime;
        qint64 Modified = NoTime;
        // Its step's other texts, those that are fields; null where it has none (most folders: a
        // file nested thousands of levels deep keeps no empty texts for each).
        std::unique_ptr<TStepTexts<QString>> Texts;
        bool Toolbar = false;
    };
    // A Folder Header or Footer of the innermost folder open.
    void AppendFolderTemplate(TTemplate which);
    // The date's values in FValueCache made for today.
    void UpdateDate();
    // Two spaces for each level above the first.
    const QString &Indent(int level);
    // The level as text, kept for the blocks of the same level that follow.
    const QString &LevelText(int level);
    // The texts a block's placeholders are made of, by what each is made of (null: the block has
    // none of it), and the icon's bytes.
    struct TValueTexts
    {
        std::array<const QString *, ValueOfCount> Texts{};
        const QByteArray *Icon = nullptr;
        void Set(TValueOf of, const QString &text) { Texts[size_t(of)] = &text; }
    };
    // The texts of a block of level: its title, the level's and the date's; the indent's only
    // where the block uses it (a file nested thousands of levels deep would make one for each).
    TValueTexts BlockTexts(const TSplitTemplate &block, const QString &title, int level);
    // Puts the values of the template's placeholders into its split block, each made as its row
    // says; or gives them for the passes.
    void SetPlaceholders(TSplitTemplate &block, TTemplate which, const TValueTexts &texts) const;
    TPlaceholderValues PlaceholderValues(TTemplate which, const TValueTexts &texts) const;
    // The Url Data block of one bookmark, with the URL already read (null: none), in the innermost
    // folder open.
    void AppendUrlData(TWalkStep &step);
    // The ${...} of a template, as parsed from its lines last; raises what is wrong with them.
    const std::vector<TFieldUse> &FieldUsesOf(TTemplate which);
    // The time a time's field of a bookmark (or of the innermost folder open) gives.
    qint64 FieldTime(TField field, const TWalkStep *bookmark) const;
    // What the check found of a bookmark's link; null where it was not checked.
    const TLinkResult *LinkOf(const TWalkStep &bookmark) const;
    QString LinkFieldText(TField field, const TWalkStep &bookmark) const;
    // The text a field stands for (a time's fields give theirs through FieldValue).
    QString FieldText(TField field, const TWalkStep *bookmark) const;
    // What the scheme asks of the tree, and the settings it is made of as one text.
    TTreeShape TreeShape() const;
    QString ShapeSettings() const;

    // Expands a split block into the page; false where the passes must be made.
    bool ExpandInto(TSplitTemplate &block);

    const TScheme &FScheme;
    TRunHost &FHost;
    std::atomic<bool> FStopped{true}; // true while no run goes and once a stop is asked for
    TLineList FOutput;                // the page: of the last run, or as far as the running one got
    mutable std::mutex FOutputMutex;
    QStringList FBuffer; // one template's copy while its placeholders are replaced
    std::optional<QDate> FDate;
    TLocalDateClock FDateClock;
    bool FWalkAhead = true;
    TSourceMaker FSourceMaker;
    TSourceInputs *FInputs = nullptr;
    // The check of links: what it found (read by a filter's status: terms too), and its settings.
    std::shared_ptr<TLinkResults> FLinks = std::make_shared<TLinkResults>();
    QString FLinkCachePath;
    std::shared_ptr<THostResolver> FResolver;
    bool FRecheck = false;
    bool FLinkCheckStopped = false;
    qint64 FLinksAsked = 0;
    qint64 FDeadLinks = 0;
    std::atomic<bool> FRunning{false}; // from the start of a run until it has returned, stop or not
    qint64 FStepCount = 0;
    qint64 FFolderCount = 0;
    qint64 FBookmarkCount = 0;
    qint64 FMissingUrlCount = 0;
    qint64 FProblemCount = 0;
    QStringList FFirstProblems;
    QStringList FNotices;

    // The last run's steps, its bases and what it read, while they are kept.
    TKeptSteps FKept;
    QStringList FKeptBases;
    TSourceWants FKeptWants;
    QString FKeptShape;
    std::shared_ptr<TShapeCounts> FShapeCounts;
    bool FKeepSteps = false;
    bool FKeeping = false;
    bool FRemaking = false; // while the page is made again from them

    bool FPageBegun = false;
    TLineList FPreviousPage;
    // The run's bases (the scheme's base first, then the further sources), and which one is being
    // taken.
    QStringList FRunBases;
    qsizetype FRunSource = 0;
    // Whether the page is made of one base (one source, or sources merged), fixed as the run
    // begins: ${base} names it.
    bool FOneBase = true;
    // Whether the innermost folder open is that base.
    bool InPageBase() const { return FFolders.size() == 1 && FOneBase; }
    const QString &SourceBase() const;
    // The folders open on the page: the path of the innermost (the base's path, then a separator
    // and a title for each folder below), where each one's path ends, and their titles.
    QString FPath;
    std::vector<qsizetype> FPathEnds;
    std::vector<TOpenFolder> FFolders;
    // Each template's ${...}, and the lines they were found in.
    struct TFieldCache
    {
        QStringList Lines;
        bool Parsed = false;
        std::vector<TFieldUse> Uses;
        QStringList Texts;
    };
    std::array<TFieldCache, AllTemplates.size()> FFieldUses;

    TSplitTemplate FUrlData; // the Url Data template as last split
    TSplitTemplate FFolderHeader;
    TSplitTemplate FFolderFooter;
    std::vector<QString> FFolderFieldValues; // the values of a folder template's fields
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
    std::vector<QString> FBlockValues; // the values of a Url Data block's fields
    QString FIndent;                   // of the level last asked for
    int FLevel = 0;                    // the level last asked for as text, and its text
    QString FLevelText;
};
