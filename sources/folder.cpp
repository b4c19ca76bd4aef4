#include "sources/folder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

#include "platform/error.h"
#include "platform/language.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

TFd OpenFolder(const QByteArray &native)
{
    return TFd(OpenWaitingForDescriptor([&native] {
        return ::open(native.isEmpty() ? "/" : native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
}

// Opens the folder into fd to read its files through, unless it is open or was tried already:
// error keeps why it could not be opened (errno), and it is not tried again.
void OpenFolderOnce(const QByteArray &native, TFd &fd, int &error)
{
    if (!fd.Valid() && error == 0) {
        fd = OpenFolder(native);
        error = fd.Valid() ? 0 : errno;
    }
}

// The time of a shortcut's "Modified=": a FILETIME (100 ns since 1601) as the hex of its eight
// bytes, least significant first, which Windows may follow with more digits; in milliseconds
// since 1970.
qint64 ShortcutTime(QByteArrayView hex)
{
    hex = hex.trimmed();
    if (hex.size() < 16)
        return NoTime;
    quint64 ticks = 0;
    for (int i = 7; i >= 0; --i) {
        bool ok = false;
        const uint byte = hex.sliced(2 * i, 2).toUInt(&ok, 16);
        if (!ok || hex[2 * i] == '+' || hex[2 * i] == '-')
            return NoTime;
        ticks = ticks << 8 | byte;
    }
    constexpr quint64 From1601To1970 = 116'444'736'000'000'000ULL; // in 100 ns
    if (ticks <= From1601To1970 || ticks >= quint64(std::numeric_limits<qint64>::max()))
        return NoTime;
    return qint64((ticks - From1601To1970) / 10'000);
}

// The URL of a shortcut file in the folder open as dirFd (null: the file gives none): that of
// section "InternetShortcut.W" when it holds one, which Windows writes in UTF-7 for a URL with
// characters beyond the ANSI code page ("URL=" of "InternetShortcut" then has "?" in their
// place), otherwise that of "InternetShortcut". Only the first section of each name counts, and
// the first key of a name in it. error receives why the file could not be opened, or 0. With
// modified, it receives when the bookmark was last changed: the "Modified=" of "InternetShortcut"
// where Windows wrote one, else the file's modification time.
QString ReadUrl(int dirFd, int dirError, const QByteArray &name, int &error, qint64 *modified = nullptr)
{
    if (dirFd < 0) {
        error = dirError;
        return QString();
    }
    TProfileLineReader reader;
    errno = 0;
    if (!reader.OpenAt(dirFd, name, false)) {
        error = errno;
        return QString();
    }
    error = 0;
    enum TSection
    {
        Other,
        Plain,
        Unicode,
    } section = Other;
    bool plainDone = false, unicodeDone = false;
    std::optional<QByteArray> plain, unicode, plainModified;
    QByteArrayView line;
    while (reader.NextLine(line)) {
        const TProfileLine parsed = ParseProfileLine(line);
        if (parsed.Kind == TProfileLine::Section) {
            plainDone = plainDone || section == Plain;
            unicodeDone = unicodeDone || section == Unicode;
            if (plainDone && unicodeDone)
                break;
            section = Other;
            if (!plainDone && ProfileNamesEqual(parsed.Name, u"InternetShortcut"))
                section = Plain;
            else if (!unicodeDone && ProfileNamesEqual(parsed.Name, u"InternetShortcut.W"))
                section = Unicode;
        } else if (section != Other && parsed.Kind == TProfileLine::Entry &&
                   ProfileNamesEqual(parsed.Name, u"URL")) {
            std::optional<QByteArray> &value = section == Plain ? plain : unicode;
            if (!value)
                value = parsed.Value.toByteArray();
        } else if (modified && section == Plain && parsed.Kind == TProfileLine::Entry && !plainModified &&
                   ProfileNamesEqual(parsed.Name, u"Modified")) {
            plainModified = parsed.Value.toByteArray();
        }
    }
    if (modified) {
        *modified = plainModified ? ShortcutTime(*plainModified) : NoTime;
        struct stat st;
        if (*modified == NoTime && ::fstat(reader.Fd(), &st) == 0)
            *modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    }
    const auto text = [](const QByteArray &value) { return ProfileValueText(value); };
    if (unicode) {
        const QString url = DecodeUtf7(text(*unicode));
        if (!url.isEmpty())
            return url;
    }
    return plain ? text(*plain) : QString();
}

// Whether a file's name marks it as a shortcut: it ends in ".url", in any case.
bool HasUrlExtension(QStringView name)
{
    return StripUrlExtension(name).size() != name.size();
}

QString Problem(const QString &path, int error)
{
    return QStringLiteral("%1: %2").arg(path, qt_error_string(error));
}

// Shortcut files are read ahead of the taker by a few threads, several files in flight at once: a
// folder on a network share answers each open only after a while, and a reader that waits for one
// file at a time waits that long for each. On a local disk the reading is shared between the
// threads. A job's result is taken in the walk's order; whoever needs a job that no reader has
// begun runs it itself, so that nobody waits for a reader that is busy elsewhere.
constexpr int Readers = 16;
constexpr size_t FilesPerJob = 8;
// How many files of a folder are given to the readers ahead of the one the walk is at, and how
// many of its subfolders are listed ahead.
constexpr size_t FilesAhead = 2 * Readers * FilesPerJob;
constexpr size_t ListingsAhead = 8;
// The readers are started once files are found slow to read: on a local disk, more threads
// would only take turns with the two that are busy already.
constexpr int SlowSample = 32;

qint64 Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

class TFolderSource::TJob
{
public:
    virtual ~TJob() = default;
    // Runs the job unless it is begun already; true when this call ran it.
    bool TryRun()
    {
        int expected = Queued;
        if (!FState.compare_exchange_strong(expected, Running, std::memory_order_acq_rel))
            return false;
        Work();
        FState.store(Done, std::memory_order_release);
        FState.notify_all();
        return true;
    }
    // Runs the job here when no reader has begun it, else waits until it is done.
    void RunOrWait()
    {
        if (TryRun())
            return;
        for (int state = FState.load(std::memory_order_acquire); state != Done;
             state = FState.load(std::memory_order_acquire))
            FState.wait(state, std::memory_order_acquire);
    }

protected:
    virtual void Work() = 0;

private:
    enum
    {
        Queued,
        Running,
        Done,
    };
    std::atomic<int> FState{Queued};
};

// A folder whose shortcut files are read by jobs: the first job to run opens it, the last one to
// end closes it, so that only the folders being read hold a descriptor.
struct TFolderSource::TReadFolder
{
    explicit TReadFolder(QByteArray native, size_t jobs) : Native(std::move(native)), JobsLeft(jobs) {}
    int Acquire(int &error)
    {
        const std::lock_guard lock(Mutex);
        OpenFolderOnce(Native, Fd, Error);
        error = Error;
        return Fd.Get();
    }
    void Release()
    {
        const std::lock_guard lock(Mutex);
        if (--JobsLeft == 0)
            Fd.Reset();
    }

    const QByteArray Native;
    std::mutex Mutex;
    TFd Fd;
    int Error = 0;
    size_t JobsLeft;
};

// Reads the URLs of a few shortcut files of one folder.
class TFolderSource::TReadJob : public TJob
{
public:
    struct TResult
    {
        QString Url;
        int Error = 0;
        qint64 Modified = NoTime;
    };
    TReadJob(std::shared_ptr<TReadFolder> folder, std::vector<QByteArray> names, bool details)
        : Names(std::move(names)), FFolder(std::move(folder)), FDetails(details)
    {
    }

    const std::vector<QByteArray> Names;
    std::vector<TResult> Results;

protected:
    void Work() override
    {
        int dirError = 0;
        const int dirFd = FFolder->Acquire(dirError);
        Results.resize(Names.size());
        for (size_t i = 0; i < Names.size(); ++i)
            Results[i].Url = ReadUrl(dirFd, dirError, Names[i], Results[i].Error,
                                     FDetails ? &Results[i].Modified : nullptr);
        FFolder->Release();
    }

private:
    std::shared_ptr<TReadFolder> FFolder;
    bool FDetails;
};

// Lists a subfolder ahead of the walk.
class TFolderSource::TListJob : public TJob
{
public:
    explicit TListJob(QByteArray native) : FNative(std::move(native)) {}
    TFolderListing Listing;

protected:
    void Work() override { Listing = ListFolder(FNative); }

private:
    QByteArray FNative;
};

// The threads that run the jobs, in the order they were given.
class TFolderSource::TReaders
{
public:
    explicit TReaders(int count)
    {
        for (int i = 0; i < count; ++i)
            FThreads.emplace_back([this] { Serve(); });
    }
    ~TReaders()
    {
        {
            const std::lock_guard lock(FMutex);
            FClosed = true;
            FQueue.clear();
        }
        FChanged.notify_all();
        for (std::thread &thread : FThreads)
            thread.join();
    }
    TReaders(const TReaders &) = delete;
    TReaders &operator=(const TReaders &) = delete;

    void Give(std::shared_ptr<TJob> job)
    {
        {
            const std::lock_guard lock(FMutex);
            FQueue.push_back(std::move(job));
        }
        FChanged.notify_one();
    }

private:
    void Serve()
    {
        for (;;) {
            std::shared_ptr<TJob> job;
            {
                std::unique_lock lock(FMutex);
                FChanged.wait(lock, [this] { return FClosed || !FQueue.empty(); });
                if (FClosed)
                    return;
                job = std::move(FQueue.front());
                FQueue.pop_front();
            }
            job->TryRun();
        }
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::shared_ptr<TJob>> FQueue;
    bool FClosed = false;
    std::vector<std::thread> FThreads;
};

TFolderListing ListFolder(const QByteArray &native)
{
    TFolderListing listing;
    listing.Listed = ListFolder(native, listing.Entries, listing.Id, &listing.Error);
    return listing;
}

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

void TFolderSource::Run(TStepSink &sink)
{
    Open();
    TFolderListing listing = std::move(*FBaseListing);
    FCollator = std::make_unique<TLocaleCollator>();
    FAncestors = FolderAncestors(FBaseNative);
    FVisited.clear();
    if (SlowReadNs.load(std::memory_order_relaxed) < 0)
        FSlow = true;
    Walk(sink, FBasePath, FBaseNative, FolderTitle(FBasePath), listing);
}

void TFolderSource::NoteRead(TReadTimes &times, qint64 began)
{
    if (Now() - began > SlowReadNs.load(std::memory_order_relaxed))
        ++times.Slow;
    if (++times.Count < SlowSample)
        return;
    // Most, not the average: on a local disk a thread put aside for a few milliseconds makes one
    // read slow, which would make the average of a sample so; a network share makes every read so.
    if (times.Slow > SlowSample / 2)
        FSlow.store(true, std::memory_order_relaxed);
    times = {};
}

void TFolderSource::GiveFiles(const std::shared_ptr<TReadFolder> &folder,
                              const std::vector<const QByteArray *> &names, size_t &given)
{
    std::vector<QByteArray> batch;
    const size_t end = std::min(names.size(), given + FilesPerJob);
    batch.reserve(end - given);
    for (; given < end; ++given)
        batch.push_back(*names[given]);
    auto job = std::make_shared<TReadJob>(folder, std::move(batch), FWants.Details);
    {
        const std::lock_guard lock(FJobsMutex);
        FJobs.push_back(job);
    }
    FReaders->Give(std::move(job));
}

void TFolderSource::Walk(TStepSink &sink, const QString &path, const QByteArray &native, QStringView title,
                         TFolderListing &listing)
{
    const QString problem = listing.Listed ? QString() : Problem(path, listing.Error);
    sink.Add(TStepView{.Kind = TWalkStep::FolderBegin, .Native = native}
                 .Set(TStepText::Title, title)
                 .Set(TStepText::Problem, problem));
    // A folder met before in this run (through another link) or above the base (a link back up
    // the tree) gets its header and footer and is not entered: every folder is walked once.
    const bool enter = listing.Listed &&
                       std::find(FAncestors.begin(), FAncestors.end(), listing.Id) == FAncestors.end() &&
                       FVisited.insert(listing.Id).second;
    if (enter) {
        if (FInputs)
            FInputs->AddFolder(AbsoluteNativePath(native));
        const std::vector<TEntryKey> keys =
            SortedEntryKeys(path, native, listing.Entries, *FCollator, [&sink] { return sink.KeepGoing(); });
        listing.Entries = {};
        if (!sink.KeepGoing())
            throw ERunStopped();
        // Files found slow to read (a network share): from here on the readers read them, and the
        // taker takes their reading in order after the bookmarks it reads itself.
        if (!FReaders && !FNoReaders && FSlow.load(std::memory_order_relaxed) && sink.TakerCompletes()) {
            // As many as the descriptors the program may still open allow: each reader holds a
            // folder and a file open at most, the walk and the taker as many again. Where there are
            // too few for one, the walk reads on its own.
            const int count = std::clamp((FreeDescriptors() - 6) / 2, 0, Readers);
            FNoReaders = count == 0;
            if (count > 0) {
                FReaders = std::make_unique<TReaders>(count);
                FOldDeferred.store(FDeferredAdded, std::memory_order_release);
            }
        }
        // With readers: the shortcut files go to them a few at a time, ahead of the walk, and the
        // first subfolders are listed meanwhile.
        // Whether this folder's files and subfolders go to the readers: decided once for the
        // folder, though the readers may start in one of its subfolders.
        const bool pooled = FReaders != nullptr;
        std::vector<const QByteArray *> shortcuts;
        std::vector<size_t> subfolders; // indexes into keys
        if (pooled) {
            for (size_t i = 0; i < keys.size(); ++i) {
                const TEntryKey &key = keys[i];
                if (key.Key.at(0) != u'0')
                    subfolders.push_back(i);
                else if (key.Entry.IsRegular && HasUrlExtension(QStringView(key.Key).sliced(1)))
                    shortcuts.push_back(&key.Entry.Name);
            }
        }
        std::shared_ptr<TReadFolder> readFolder;
        if (!shortcuts.empty())
            readFolder =
                std::make_shared<TReadFolder>(native, (shortcuts.size() + FilesPerJob - 1) / FilesPerJob);
        size_t filesGiven = 0, filesAdded = 0;
        std::vector<std::shared_ptr<TListJob>> listings(subfolders.size());
        size_t listingsGiven = 0, subfoldersEntered = 0;
        const auto listAhead = [&] {
            for (; listingsGiven < std::min(subfolders.size(), subfoldersEntered + ListingsAhead);
                 ++listingsGiven) {
                listings[listingsGiven] =
                    std::make_shared<TListJob>(keys[subfolders[listingsGiven]].Bytes.mid(1));
                FReaders->Give(listings[listingsGiven]);
            }
        };
        if (pooled)
            listAhead();
        // The files come first, all opened through the folder's own descriptor, which is closed
        // before the subfolders are entered (a deep tree must not hold one open per level).
        TFd dirFd;
        int dirError = 0;
        for (const TEntryKey &key : keys) {
            if (key.Key.at(0) == u'0') {
                // A file is a bookmark when its name says so, or when it holds a URL: the
                // desktop.ini, Thumbs.db and .lnk files of a Favorites folder are not.
                const QStringView name = QStringView(key.Key).sliced(1);
                const bool shortcut = HasUrlExtension(name);
                const QStringView fileTitle = StripUrlExtension(name);
                if (!key.Entry.IsRegular) {
                    // Never opened: a FIFO, socket or device named as a shortcut stays "???"; a
                    // shortcut whose link leads nowhere is a file that cannot be read.
                    if (shortcut) {
                        const QString why =
                            key.Entry.Error ? Problem(path + PathSeparator + name.toString(), key.Entry.Error)
                                            : QString();
                        sink.Add(TStepView{.Kind = TWalkStep::Bookmark}
                                     .Set(TStepText::Title, fileTitle)
                                     .Set(TStepText::Problem, why));
                    }
                } else if (shortcut && (pooled || sink.TakerMayRead())) {
                    // Read by the readers, or by the taker itself.
                    if (pooled) {
                        while (filesGiven < std::min(shortcuts.size(), filesAdded + FilesAhead))
                            GiveFiles(readFolder, shortcuts, filesGiven);
                        ++filesAdded;
                    }
                    ++FDeferredAdded;
                    sink.Add(
                        TStepView{.Kind = TWalkStep::Bookmark, .Native = key.Entry.Name, .Deferred = true}
                            .Set(TStepText::Title, fileTitle));
                } else {
                    OpenFolderOnce(native, dirFd, dirError);
                    int error = 0;
                    qint64 modified = NoTime;
                    const qint64 began = Now();
                    const QString url = ReadUrl(dirFd.Get(), dirError, key.Entry.Name, error,
                                                FWants.Details ? &modified : nullptr);
                    NoteRead(FWalkerReads, began);
                    if (shortcut || !url.isNull()) {
                        const QString why =
                            error ? Problem(path + PathSeparator + name.toString(), error) : QString();
                        sink.Add(TStepView{.Kind = TWalkStep::Bookmark, .Modified = modified}
                                     .Set(TStepText::Title, fileTitle)
                                     .SetUrl(url)
                                     .Set(TStepText::Problem, why));
                    }
                }
            } else {
                dirFd.Reset();
                dirError = 0;
                const QString subPath = key.Key.mid(1);
                const QByteArray subNative = key.Bytes.mid(1);
                TFolderListing sub;
                if (pooled) {
                    const std::shared_ptr<TListJob> job = std::move(listings[subfoldersEntered++]);
                    listAhead();
                    job->RunOrWait();
                    sub = std::move(job->Listing);
                } else {
                    sub = ListFolder(subNative);
                }
                Walk(sink, subPath, subNative, QStringView(subPath).sliced(path.size() + 1), sub);
            }
        }
    }
    sink.Add(TStepView{.Kind = TWalkStep::FolderEnd});
}

void TFolderSource::Taken(TWalkStep &step)
{
    // Files come before subfolders: the bookmarks that follow a folder's begin are its own.
    if (step.Kind == TWalkStep::FolderBegin) {
        FTakerFd.Reset();
        FTakerError = 0;
        FTakerFolder = step.Native;
        return;
    }
    if (!step.Deferred)
        return;
    int error = 0;
    if (FDeferredTaken++ < FOldDeferred.load(std::memory_order_acquire)) {
        // Read here, through the folder opened once for its files.
        OpenFolderOnce(FTakerFolder, FTakerFd, FTakerError);
        const qint64 began = Now();
        step.Url() = ReadUrl(FTakerFd.Get(), FTakerError, step.Native, error,
                             FWants.Details ? &step.Modified : nullptr);
        NoteRead(FTakerReads, began);
    } else {
        // Read by the readers, in the order the files were given to them.
        if (!FTaking || FTakingIndex == FTaking->Names.size()) {
            const std::lock_guard lock(FJobsMutex);
            FTaking = std::move(FJobs.front());
            FJobs.pop_front();
            FTakingIndex = 0;
        }
        FTaking->RunOrWait();
        TReadJob::TResult &read = FTaking->Results[FTakingIndex++];
        step.Url() = std::move(read.Url);
        if (FWants.Details)
            step.Modified = read.Modified;
        error = read.Error;
    }
    if (error)
        step.Text(TStepText::Problem) =
            Problem(DecodePath(FTakerFolder) + PathSeparator + DecodeFileName(step.Native), error);
    step.Deferred = false;
}
