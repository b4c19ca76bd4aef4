#include "generation/generator.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

#include "generation/textops.h"
#include "platform/error.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "sources/bookmarkfile.h"

namespace {

const QString ButtonCaptionGenerate = QStringLiteral("&Generate");
const QString ButtonCaptionStop = QStringLiteral("&Stop");

} // namespace

void TPageGenerator::ButtonStartClick()
{
    if (FRunning) {
        FStopped = true; // Running: ask for the stop; Stopping: nothing more to do
        return;
    }
    // An empty base folder is no folder: it would stand for the root of the file system.
    if (FBaseDir.isEmpty())
        throw EPulmekError(QString::fromLatin1(NoFolderChosenMessage));
    const TWalkFolder base{FBaseDir, NativePath(FBaseDir)};
    TFolderListing listing;
    // The base may also be a bookmarks file, read whole before the run begins.
    std::optional<TStepList> fileSteps;
    struct stat st;
    if (::stat(base.Native.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        fileSteps.emplace(ReadBookmarkFile(base.Native, FBaseDir));
    } else {
        int error = 0;
        listing.Listed = ListFolder(base.Native, listing.Entries, listing.Id, &error);
        if (!listing.Listed)
            throw EPulmekError(
                QStringLiteral("The folder %1 cannot be read: %2").arg(FBaseDir, qt_error_string(error)));
    }

    // Leave Idle again on every way out, an error from a front end's handler included.
    struct TRunGuard
    {
        TPageGenerator &Run;
        ~TRunGuard()
        {
            Run.FCollator = nullptr;
            Run.FWalkPath.clear();
            Run.FStopped = true;
            Run.FRunning = false;
            Run.SetStartCaption(ButtonCaptionGenerate);
        }
    };
    const TLocaleCollator collator;
    FRunning = true;
    FStopped = false;
    FFolderCount = 0;
    FBookmarkCount = 0;
    FMissingUrlCount = 0;
    FCollator = &collator;
    FWalkPath = fileSteps ? std::vector<TFolderId>() : FolderAncestors(base.Native);
    TRunGuard guard{*this};
    SetStartCaption(ButtonCaptionStop);
    FOutput.Clear();
    FOutput.Append(TemplateLines(TTemplate::Header));
    if (fileSteps) {
        AddSteps(*fileSteps);
    } else if (WalkAhead()) {
        TWalkAhead ahead(base, std::move(listing), FWalkPath);
        AddSteps(ahead);
    } else {
        AddFolder(base, FolderTitle(FBaseDir), &listing);
    }
    FOutput.Append(TemplateLines(TTemplate::Footer));
}

void TPageGenerator::AppendFolderTemplate(TTemplate which, const QString &title)
{
    FBuffer = TemplateLines(which);
    ReplaceInLines(FBuffer, QStringLiteral("$title0"), title);
    ReplaceInLines(FBuffer, QStringLiteral("$title1"), EncodeText(title));
    FOutput.Append(FBuffer);
}

void TPageGenerator::AddFolder(const TWalkFolder &dir, const QString &title, TFolderListing *listing)
{
    ++FFolderCount;
    SetFolderLabelText(dir.Path);
    AppendFolderTemplate(TTemplate::FolderHeader, title);

    TFolderListing own;
    if (!listing) {
        own.Listed = ListFolder(dir.Native, own.Entries, own.Id);
        listing = &own;
    }
    // A folder already on the walk path is reached through a link back up the tree: it gets its
    // header and footer and is not entered again.
    const bool enter =
        listing->Listed && std::find(FWalkPath.begin(), FWalkPath.end(), listing->Id) == FWalkPath.end();
    std::vector<TEntryKey> keys;
    if (enter) {
        keys = SortedEntryKeys(dir, listing->Entries, *FCollator, [this, first = true]() mutable {
            // Pending events after each entry listed.
            if (!first)
                ProcessPendingEvents();
            first = false;
            return !FStopped;
        });
        if (!keys.empty() && !FStopped)
            ProcessPendingEvents();
        FWalkPath.push_back(listing->Id);
    }

    for (const TEntryKey &key : keys) {
        if (FStopped)
            break;
        if (key.Key.at(0) == u'0') {
            AddUrlEntry(dir, key.Entry, key.Key.mid(1));
        } else {
            const TWalkFolder sub{key.Key.mid(1), key.Bytes.mid(1)};
            AddFolder(sub, FolderTitle(sub.Path));
        }
        ProcessPendingEvents();
    }
    if (enter)
        FWalkPath.pop_back();

    AppendFolderTemplate(TTemplate::FolderFooter, title);
}

void TPageGenerator::AddSteps(TWalkSteps &steps)
{
    // The folders open on the page, innermost last: their paths and titles.
    std::vector<std::pair<QString, QString>> open;
    TWalkEvent event;
    while (!FStopped && steps.Next(event)) {
        switch (event.Kind) {
        case TWalkEvent::FolderBegin: {
            ++FFolderCount;
            SetFolderLabelText(event.Text);
            QString title = event.TitleGiven ? std::move(event.Title) : FolderTitle(event.Text);
            AppendFolderTemplate(TTemplate::FolderHeader, title);
            open.emplace_back(std::move(event.Text), std::move(title));
            break;
        }
        case TWalkEvent::Bookmark:
            ++FBookmarkCount;
            AppendUrlData(open.back().first,
                          event.TitleGiven ? event.Title : StripUrlExtension(std::move(event.Text)),
                          std::move(event.Url));
            break;
        case TWalkEvent::FolderEnd:
            AppendFolderTemplate(TTemplate::FolderFooter, open.back().second);
            open.pop_back();
            break;
        }
        ProcessPendingEvents();
    }
    // A stopped run still closes every folder it had opened, innermost first.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        AppendFolderTemplate(TTemplate::FolderFooter, it->second);
}

void TPageGenerator::AddUrlEntry(const TWalkFolder &dir, const TDirEntry &file, const QString &fileName)
{
    ++FBookmarkCount;
    // A null default tells an absent key from a present empty one.
    AppendUrlData(dir.Path, StripUrlExtension(fileName),
                  file.IsRegular ? ReadProfileString(dir.Native + '/' + file.Name, u"InternetShortcut",
                                                     u"URL", QString(), false)
                                 : QString());
}

void TPageGenerator::AppendUrlData(const QString &dir, const QString &title, QString url)
{
    const QDate today = LocalDate();
    if (url.isNull()) {
        ++FMissingUrlCount;
        url = QStringLiteral("???");
    }
    // The folder's and the date's values stay the same for many blocks: made once, and handed on
    // as the same strings, whose UTF-8 the split template keeps.
    TValueCache &cache = FValueCache;
    if (cache.Dir != dir || cache.BaseDir != FBaseDir || cache.Encode != FEncode || !cache.FolderValid) {
        cache.FolderValid = true;
        cache.Dir = dir;
        cache.BaseDir = FBaseDir;
        cache.Encode = FEncode;
        cache.Relative = RelativePath(dir);
        cache.Spaced = RelativePathSpaced(dir);
    }
    if (cache.Date != today || cache.Day.isEmpty()) {
        cache.Date = today;
        cache.Day = QString::number(today.day());
        cache.Month = QString::number(today.month());
        cache.Year = QString::number(today.year());
    }
    const QStringList lines = TemplateLines(TTemplate::UrlData);
    const QString values[UrlDataPlaceholderCount] = {
        dir, cache.Relative, cache.Spaced, url, title, EncodeText(title), cache.Day, cache.Month, cache.Year,
    };
    FUrlData.Use(lines);
    if (FUrlData.Expand(values, [this](qsizetype size, auto fill) { FOutput.AppendUtf8(size, fill); }))
        return;
    FBuffer = lines;
    for (int i = 0; i < UrlDataPlaceholderCount; ++i)
        ReplaceInLines(FBuffer, UrlDataPlaceholders[i], values[i]);
    FOutput.Append(FBuffer);
}

QString TPageGenerator::EncodeText(const QString &text) const
{
    return FEncode ? EscapeEntities(text) : text;
}

QString TPageGenerator::RelativePath(const QString &folder) const
{
    return EncodeText(folder.mid(FBaseDir.size() + 1));
}

QString TPageGenerator::RelativePathSpaced(const QString &folder) const
{
    QString path = RelativePath(folder);
    path.replace(PathSeparator, u' ');
    return path;
}
