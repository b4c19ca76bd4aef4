#include "sources/folder.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/language.h"
#include "platform/text.h"

namespace {

// Whether a file's name marks it as a shortcut: it ends in ".url", in any case.
bool HasUrlExtension(QStringView name)
{
    return StripUrlExtension(name).size() != name.size();
}

QString Problem(const QString &path, int error)
{
    return QStringLiteral("%1: %2").arg(path, qt_error_string(error));
}

// The walk's planner lists and sorts the folders, the step thread reads the shortcut files as it
// comes to them (see folderplan.h). On a local disk the planner reads the last files it planned
// while it is far enough ahead, so that the reading is shared between the two; once files are
// found slow to read (a network share, which answers each open only after a while), readers read
// them too, several in flight at once, as many as the descriptors allow up to Readers, and list
// the first subfolders of a folder ahead of the planner.
constexpr int Readers = 16;
constexpr size_t ListingsAhead = 8;
// How many of the things found are handed over at once.
constexpr size_t PlannedPerBatch = 256;
// How far ahead the step thread looks for files no one has begun while it waits for one.
constexpr size_t HelpAhead = 64;

} // namespace

QString FolderTitle(const QString &path)
{
    return path.mid(path.lastIndexOf(PathSeparator) + 1);
}

QStringView StripUrlExtension(QStringView fileName)
{
    if (fileName.size() >= 4 && fileName.right(4).compare(u".URL", Qt::CaseInsensitive) == 0)
        fileName.chop(4);
    return fileName;
}

std::vector<TEntryKey> SortedEntryKeys(const QString &dirPath, const QByteArray &dirNative,
                                       std::vector<TDirEntry> &listed, const TLocaleCollator &collator,
                                       const std::function<bool()> &keep)
{
    std::vector<TEntryKey> keys;
    keys.reserve(listed.size());
    for (TDirEntry &entry : listed) {
        if (!keep())
            break;
        const QString name = DecodeFileName(entry.Name);
        if (entry.IsFolder) {
            const QString path = dirPath + PathSeparator + name;
            QByteArray native = dirNative + '/' + entry.Name;
            keys.push_back({u'1' + path, '1' + native, std::move(entry)});
        } else {
            keys.push_back({u'0' + name, '0' + entry.Name, std::move(entry)});
        }
    }
    collator.Sort(
        keys, [](const TEntryKey &key) -> const QString & { return key.Key; },
        [](const TEntryKey &key) -> const QByteArray & { return key.Bytes; });
    return keys;
}

TFolderSource::TFolderSource(QString basePath, QByteArray baseNative, TSourceWants wants,
                             TSourceInputs *inputs)
    : FBasePath(std::move(basePath)), FBaseNative(std::move(baseNative)), FWants(wants), FInputs(inputs)
{
}

void TFolderSource::Open()
{
    if (FBaseListing)
        return;
    FBaseListing = std::make_unique<TFolderListing>(ListFolder(FBaseNative));
    if (!FBaseListing->Listed)
        throw EPulmekError(Pulmek::tr("The folder %1 cannot be read: %2")
                               .arg(FBasePath, qt_error_string(FBaseListing->Error)));
}

TFolderSource::~TFolderSource() = default;

// The planner's walk of one folder's entries, with its first subfolders listed ahead by the readers.
struct TFolderSource::TEntriesWalk
{
    explicit TEntriesWalk(const std::vector<TEntryKey> &keys) : Keys(keys) {}
    const std::vector<TEntryKey> &Keys;
    std::vector<size_t> Subfolders; // indexes into Keys
    std::shared_ptr<TReadFolder> ReadFolder;
    std::vector<std::shared_ptr<TListJob>> Listings;
    size_t ListingsGiven = 0;
    size_t SubfoldersEntered = 0;
};

// The planner's state: what it fills and whom it gives it to.
struct TFolderSource::TPlanning
{
    TFolderPlan &Plan;
    TPlanReaders &Readers;
    TReadSpeed &Speed;
    TStepSink &Sink;
    TReadJob *Job = nullptr; // being filled; of the batch being filled

    void Add(TPlanned &&planned)
    {
        TPlanBatch &batch = Plan.Filling();
        batch.Items.push_back(std::move(planned));
        if (batch.Items.size() >= PlannedPerBatch)
            Give();
    }
    // Hands over what is planned. A job's files are all in the batch that holds the job: one
    // being filled ends here.
    void Give()
    {
        Job = nullptr;
        Plan.Give(Readers.Count() == 0);
    }
    bool KeepGoing() const { return !Plan.Ended() && !Sink.StopAsked(); }
};

void TFolderSource::Run(TStepSink &sink)
{
    Open();
    FCollator = std::make_unique<TLocaleCollator>();
    FAncestors = FolderAncestors(FBaseNative);
    FVisited.clear();
    FNoMoreReaders = false;
    TReadSpeed speed(SlowReadNs.load(std::memory_order_relaxed));
    TFolderPlan plan;
    // Declared after the plan, so that they end first; they end it, which stops the planner.
    TPlanReaders readers(plan);
    TPlanning planning{plan, readers, speed, sink};
    if (speed.Slow.load(std::memory_order_relaxed))
        StartReaders(planning, Readers);
    std::thread planner([this, &plan, &planning] {
        try {
            TFolderListing listing = std::move(*FBaseListing);
            PlanFolder(planning, FBasePath, FBaseNative, FolderTitle(FBasePath), listing);
            planning.Give();
            plan.Finish(nullptr);
        } catch (...) {
            plan.Finish(std::current_exception());
        }
    });
    const auto joined = qScopeGuard([&] {
        plan.End();
        planner.join();
    });
    TReadJob *reading = nullptr; // a job this thread began and reads file by file
    while (TPlanBatch *batch = plan.Take()) {
        for (size_t i = 0; i < batch->Items.size(); ++i)
            AddPlanned(sink, *batch, i, reading);
    }
}

void TFolderSource::StartReaders(TPlanning &planning, int wanted)
{
    const int count = planning.Readers.Count();
    if (FNoMoreReaders || count >= wanted)
        return;
    // As many as the descriptors the program may still open allow: each reader holds a folder and
    // a file open at most, the planner and the step thread as many again. Where there are too few
    // for one, the step thread reads on its own.
    const int more = std::clamp((FreeDescriptors() - 6) / 2, 0, wanted - count);
    FNoMoreReaders = more < wanted - count;
    planning.Readers.Add(more);
}

void TFolderSource::PlanEntries(TPlanning &planning, TEntriesWalk &walk, const QString &path,
                                const QByteArray &native)
{
    for (size_t i = 0; i < walk.Keys.size(); ++i) {
        if (walk.Keys[i].Key.at(0) != u'0')
            walk.Subfolders.push_back(i);
        else if (!walk.ReadFolder && walk.Keys[i].Entry.IsRegular)
            walk.ReadFolder = std::make_shared<TReadFolder>(path, native);
    }
    if (planning.Readers.Count() > 0) {
        walk.Listings.resize(walk.Subfolders.size());
        ListAhead(planning, walk);
    }
}

void TFolderSource::ListAhead(TPlanning &planning, TEntriesWalk &walk)
{
    for (; walk.ListingsGiven < std::min(walk.Subfolders.size(), walk.SubfoldersEntered + ListingsAhead);
         ++walk.ListingsGiven) {
        walk.Listings[walk.ListingsGiven] =
            std::make_shared<TListJob>(walk.Keys[walk.Subfolders[walk.ListingsGiven]].Bytes.mid(1));
        planning.Plan.GiveListing(walk.Listings[walk.ListingsGiven]);
    }
}

void TFolderSource::PlanFile(TPlanning &planning, const QString &path, const TEntryKey &key,
                             TEntriesWalk &walk)
{
    const QStringView name = QStringView(key.Key).sliced(1);
    TPlanned planned{.Kind = TPlanned::File, .Shortcut = HasUrlExtension(name), .Title = key.Key};
    // A FIFO, socket or device named as a shortcut is never opened and stays "???"; a shortcut
    // whose link leads nowhere is a file that cannot be read. Other files are read: one that holds
    // a URL is a bookmark too.
    if (!key.Entry.IsRegular) {
        if (!planned.Shortcut)
            return;
        if (key.Entry.Error)
            planned.Problem = Problem(path + PathSeparator + name.toString(), key.Entry.Error);
    } else {
        if (!planning.Job)
            planning.Job = &planning.Plan.Filling().NewJob(walk.ReadFolder, FWants.Details, planning.Speed);
        planned.Job = planning.Job;
        planned.Index = planning.Job->Add(key.Entry.Name);
        if (planning.Job->Full())
            planning.Job = nullptr;
    }
    planning.Add(std::move(planned));
}

void TFolderSource::PlanSubfolder(TPlanning &planning, const QString &path, const TEntryKey &key,
                                  TEntriesWalk &walk)
{
    // The folder's files are all planned: it is closed once the last of them is read.
    planning.Job = nullptr;
    walk.ReadFolder.reset();
    // Before a folder is listed, which may take a while: what is planned is handed over where it
    // is waited for, and to the readers.
    if (planning.Plan.Hungry() || planning.Readers.Count() > 0)
        planning.Give();
    const QString subPath = key.Key.mid(1);
    const QByteArray subNative = key.Bytes.mid(1);
    TFolderListing sub;
    if (walk.SubfoldersEntered < walk.Listings.size()) {
        const std::shared_ptr<TListJob> job = std::move(walk.Listings[walk.SubfoldersEntered++]);
        ListAhead(planning, walk);
        job->RunOrWait();
        sub = std::move(job->Listing);
    } else {
        ++walk.SubfoldersEntered;
        sub = ListFolder(subNative);
    }
    PlanFolder(planning, subPath, subNative, QStringView(subPath).sliced(path.size() + 1), sub);
}

void TFolderSource::PlanFolder(TPlanning &planning, const QString &path, const QByteArray &native,
                               QStringView title, TFolderListing &listing)
{
    // A folder met before in this run (through another link) or above the base (a link back up
    // the tree) gets its header and footer and is not entered: every folder is walked once.
    const bool enter = listing.Listed &&
                       std::find(FAncestors.begin(), FAncestors.end(), listing.Id) == FAncestors.end() &&
                       FVisited.insert(listing.Id).second;
    planning.Add({.Kind = TPlanned::FolderBegin,
                  .Title = title.toString(),
                  .Problem = listing.Listed ? QString() : Problem(path, listing.Error),
                  .Entered = enter ? native : QByteArray()});
    if (enter) {
        const std::vector<TEntryKey> keys = SortedEntryKeys(path, native, listing.Entries, *FCollator,
                                                            [&planning] { return planning.KeepGoing(); });
        listing.Entries = {};
        if (!planning.KeepGoing())
            throw ERunStopped();
        // Files found slow to read (a network share): from here on more readers read them.
        if (planning.Speed.Slow.load(std::memory_order_relaxed))
            StartReaders(planning, Readers);
        TEntriesWalk walk(keys);
        PlanEntries(planning, walk, path, native);
        for (const TEntryKey &key : keys) {
            if (key.Key.at(0) == u'0')
                PlanFile(planning, path, key, walk);
            else
                PlanSubfolder(planning, path, key, walk);
        }
        planning.Job = nullptr;
    }
    planning.Add({.Kind = TPlanned::FolderEnd});
}

void TFolderSource::AddPlanned(TStepSink &sink, TPlanBatch &batch, size_t index, TReadJob *&reading)
{
    const TPlanned &planned = batch.Items[index];
    switch (planned.Kind) {
    case TPlanned::FolderBegin:
        if (FInputs && !planned.Entered.isNull())
            FInputs->AddFolder(AbsoluteNativePath(planned.Entered));
        sink.Add(TStepView{.Kind = TWalkStep::FolderBegin}
                     .Set(TStepText::Title, planned.Title)
                     .Set(TStepText::Problem, planned.Problem));
        return;
    case TPlanned::FolderEnd:
        sink.Add(TStepView{.Kind = TWalkStep::FolderEnd});
        return;
    case TPlanned::File:
        break;
    }
    // A file's title is its key, which begins with a mark.
    const QStringView name = QStringView(planned.Title).sliced(1);
    const QStringView title = planned.Shortcut ? StripUrlExtension(name) : name;
    if (!planned.Job) {
        sink.Add(TStepView{.Kind = TWalkStep::Bookmark}
                     .Set(TStepText::Title, title)
                     .Set(TStepText::Problem, planned.Problem));
        return;
    }
    // The file's reading, run here when no one has begun its job: its files are read one by
    // one as their steps are made. Where another thread has begun it, the files just after it
    // that no one has begun are read here meanwhile, rather than waiting.
    TReadJob &job = *planned.Job;
    if (&job == reading || job.Begin()) {
        reading = &job;
        job.ReadUpTo(planned.Index);
        if (planned.Index + 1 == job.Count()) {
            job.Run();
            reading = nullptr;
        }
    } else {
        const size_t end = std::min(batch.Items.size(), index + HelpAhead);
        for (size_t later = index + 1; later < end && !job.Finished(); ++later) {
            if (batch.Items[later].Job && batch.Items[later].Job != batch.Items[later - 1].Job)
                batch.Items[later].Job->TryRun();
        }
        job.RunOrWait();
    }
    const TReadJob::TResult &read = job.Result(planned.Index);
    if (!planned.Shortcut && !read.HasUrl)
        return;
    const QString problem =
        read.Error ? Problem(job.FolderPath() + PathSeparator + name.toString(), read.Error) : QString();
    TStepView step{.Kind = TWalkStep::Bookmark, .HasUrl = read.HasUrl, .Modified = read.Modified};
    step.Set(TStepText::Title, title).Set(TStepText::Problem, problem);
    if (read.Long.isNull())
        step.Set(TStepText::Url, job.Url(planned.Index));
    else
        step.Set(TStepText::Url, read.Long);
    sink.Add(step);
}
