#include "cli/watch.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "cli/clirun.h"
#include "platform/dirlist.h"
#include "platform/fd.h"
#include "platform/language.h"

namespace {

// File times lag the clock by up to a tick of the kernel's: a change this much before a run began
// is taken for one after it (at worst a page made once more, the same as the last).
constexpr qint64 TimeMargin = 20'000'000;

constexpr uint32_t FolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                  IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

qint64 ChangeTime(const struct stat &st)
{
    return qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

bool IsFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray Parent(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

TSourceWatch::TSourceWatch(const QString &page, std::function<void()> regenerate,
                           std::function<void(const QString &)> say)
    : FRegenerate(std::move(regenerate)), FSay(std::move(say))
{
    const QByteArray absolute = AbsoluteNativePath(QFile::encodeName(page));
    FPageFolder = Parent(absolute);
    FPageName = absolute.mid(absolute.lastIndexOf('/') + 1);
    FQuiet.setSingleShot(true);
    FQuiet.setInterval(QuietMs);
    FPoll.setInterval(PollMs);
    connect(&FQuiet, &QTimer::timeout, this, [this] {
        FWaiting.invalidate();
        FRegenerate();
    });
    connect(&FPoll, &QTimer::timeout, this, [this] { Poll(); });
    FInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FInotify >= 0) {
        FNotifier = std::make_unique<QSocketNotifier>(FInotify, QSocketNotifier::Read);
        connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Events(); });
    }
}

TSourceWatch::~TSourceWatch()
{
    FNotifier.reset();
    if (FInotify >= 0)
        ::close(FInotify);
}

qint64 TSourceWatch::Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool TSourceWatch::IsPage(const QByteArray &folder, const QByteArray &name) const
{
    if (folder != FPageFolder)
        return false;
    if (name == FPageName)
        return true;
    // A temporary file the page is written to before it replaces the page: its name, a dot and six
    // letters or digits.
    if (name.size() != FPageName.size() + 7 || !name.startsWith(FPageName) || name[FPageName.size()] != '.')
        return false;
    return std::all_of(name.begin() + FPageName.size() + 1, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

bool TSourceWatch::ChangedSince(const TSourceInputs::TFolders &inputs, qint64 since) const
{
    for (const auto &[folder, input] : inputs) {
        if (Interrupted)
            return false;
        const TFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (!dir.Valid() || ::fstat(dir.Get(), &st) != 0) {
            // Gone: a change where something was read there.
            if (input.All || !input.Exists.empty())
                return true;
            continue;
        }
        if (input.All) {
            // Entries that came or went change the folder; each file's own change, the file. The
            // page's own folder changes with each page made: its entries alone are looked at.
            if (ChangeTime(st) >= since && folder != FPageFolder)
                return true;
            std::vector<TDirEntry> entries;
            TFolderId id;
            if (!ListFolder(folder, entries, id))
                return true;
            for (const TDirEntry &entry : entries) {
                struct stat file;
                if (!IsPage(folder, entry.Name) &&
                    ::fstatat(dir.Get(), entry.Name.constData(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
                    ChangeTime(file) >= since)
                    return true;
            }
            continue;
        }
        for (const QByteArray &name : input.Names) {
            struct stat file;
            const bool exists = ::fstatat(dir.Get(), name.constData(), &file, AT_SYMLINK_NOFOLLOW) == 0;
            if (exists != input.Exists.contains(name) || (exists && ChangeTime(file) >= since))
                return true;
        }
    }
    return false;
}

void TSourceWatch::Watch(TSourceInputs::TFolders inputs, qint64 began)
{
    // A missing folder is watched for in the nearest folder above it that is there.
    TSourceInputs::TFolders watched;
    for (const auto &[folder, input] : inputs) {
        QByteArray path = folder;
        if (IsFolder(path)) {
            TSourceInputs::TFolder &entry = watched[path];
            entry.All = entry.All || input.All;
            entry.Names.insert(input.Names.begin(), input.Names.end());
            continue;
        }
        while (path != "/" && !IsFolder(Parent(path)))
            path = Parent(path);
        if (path != "/")
            watched[Parent(path)].Names.insert(path.mid(path.lastIndexOf('/') + 1));
    }
    FInputs = std::move(inputs);
    if (!FPolling && FInotify >= 0) {
        // Only what came or went: the folders watched before and still read keep their watch.
        for (auto it = FWatches.begin(); it != FWatches.end();) {
            if (watched.contains(it->first)) {
                ++it;
                continue;
            }
            ::inotify_rm_watch(FInotify, it->second);
            FFolders.erase(it->second);
            it = FWatches.erase(it);
        }
        for (const auto &[folder, input] : watched) {
            if (Interrupted)
                return;
            if (!Add(folder, input)) {
                FSay(Pulmek::tr("pulmek-cli: %1 folders are more than the system lets a program watch; "
                                "looking for changes every %2 seconds instead")
                         .arg(watched.size())
                         .arg(PollMs / 1000));
                StartPolling();
                break;
            }
        }
        FWatched = std::move(watched);
    }
    FLastPoll = Now();
    // What changed while the page was made is made anew once quiet.
    if (ChangedSince(FInputs, began - TimeMargin))
        Changed();
}

bool TSourceWatch::Add(const QByteArray &folder, const TSourceInputs::TFolder &input)
{
    (void)input; // what counts is looked up when an event comes
    if (FWatches.contains(folder))
        return true;
    const int wd = ::inotify_add_watch(FInotify, folder.constData(), FolderEvents);
    if (wd < 0)
        // Gone meanwhile, or not to be read: the run that follows the change finds out.
        return errno != ENOSPC;
    // A folder reached by two paths (a link) is one watch: the last path names it.
    FFolders[wd] = folder;
    FWatches[folder] = wd;
    return true;
}

void TSourceWatch::Events()
{
    alignas(inotify_event) char buffer[64 * 1024];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(FInotify, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;
                continue;
            }
            const auto folder = FFolders.find(event->wd);
            if (folder == FFolders.end())
                continue;
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The folder itself went: the next run finds out what is there now. A folder moved
                // away is watched no more under its old name, where another may be made (the
                // watch would follow the one moved away).
                if (event->mask & IN_MOVE_SELF)
                    ::inotify_rm_watch(FInotify, event->wd);
                if (event->mask & (IN_IGNORED | IN_MOVE_SELF)) {
                    const auto watch = FWatches.find(folder->second);
                    if (watch != FWatches.end() && watch->second == event->wd)
                        FWatches.erase(watch);
                    FFolders.erase(folder);
                }
                changed = true;
                continue;
            }
            const QByteArray name(event->name, qsizetype(::strnlen(event->name, event->len)));
            const auto input = FWatched.find(folder->second);
            if (input == FWatched.end() || IsPage(folder->second, name))
                continue;
            if (input->second.All || input->second.Names.contains(name))
                changed = true;
        }
    }
    if (changed)
        Changed();
}

void TSourceWatch::Changed()
{
    // A second after the last change; but a source that changes again and again gets its page at
    // most MaxWaitMs after the first change.
    if (!FWaiting.isValid())
        FWaiting.start();
    FQuiet.start(int(std::clamp<qint64>(MaxWaitMs - FWaiting.elapsed(), 0, QuietMs)));
}

void TSourceWatch::StartPolling()
{
    for (const auto &[folder, wd] : FWatches)
        ::inotify_rm_watch(FInotify, wd);
    FWatches.clear();
    FFolders.clear();
    FPolling = true;
    FPoll.start();
}

void TSourceWatch::Poll()
{
    const qint64 began = Now();
    if (ChangedSince(FInputs, FLastPoll - TimeMargin))
        Changed();
    FLastPoll = began;
}
