#include "generation/generator.h"

#include <QFile>
#include <algorithm>

#include "generation/textops.h"
#include "platform/error.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

const QString ButtonCaptionGenerate = QStringLiteral("&Generate");
const QString ButtonCaptionStop = QStringLiteral("&Stop");

// One key of a folder's entry list: "0" + name for a file, "1" + full path for a subfolder, so
// that files come before subfolders.
struct TEntryKey
{
    QString Key;
    QByteArray Bytes; // the key's own bytes, to order keys the locale finds equal
    TDirEntry Entry;
};

} // namespace

QString FolderTitle(const QString &path)
{
    return path.mid(path.lastIndexOf(PathSeparator) + 1);
}

void TPageGenerator::ButtonStartClick()
{
    if (FRunning) {
        FStopped = true; // Running: ask for the stop; Stopping: nothing more to do
        return;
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
    // An empty base folder is no folder: it would stand for the root of the file system.
    if (FBaseDir.isEmpty())
        throw EPulmekError(QString::fromLatin1(NoFolderChosenMessage));
    const TWalkFolder base{FBaseDir, NativePath(FBaseDir)};
    TFolderListing listing;
    int error = 0;
    listing.Listed = ListFolder(base.Native, listing.Entries, listing.Id, &error);
    if (!listing.Listed)
        throw EPulmekError(
            QStringLiteral("The folder %1 cannot be read: %2").arg(FBaseDir, qt_error_string(error)));

    const TLocaleCollator collator;
    FRunning = true;
    FStopped = false;
    FFolderCount = 0;
    FBookmarkCount = 0;
    FMissingUrlCount = 0;
    FCollator = &collator;
    FWalkPath = FolderAncestors(base.Native);
    TRunGuard guard{*this};
    SetStartCaption(ButtonCaptionStop);
    FOutput.Clear();
    FOutput.Append(TemplateLines(TTemplate::Header));
    AddFolder(base, FolderTitle(FBaseDir), &listing);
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
    std::vector<TDirEntry> &listed = listing->Entries;
    const TFolderId id = listing->Id;
    const bool listable = listing->Listed;
    // A folder already on the walk path is reached through a link back up the tree: it gets its
    // header and footer and is not entered again.
    const bool cycle = listable && std::find(FWalkPath.begin(), FWalkPath.end(), id) != FWalkPath.end();
    std::vector<TEntryKey> keys;
    if (listable && !cycle) {
        keys.reserve(listed.size());
        for (TDirEntry &entry : listed) {
            if (FStopped)
                break;
            const QString name = DecodeFileName(entry.Name);
            if (entry.IsFolder) {
                const QString path = dir.Path + PathSeparator + name;
                QByteArray native = dir.Native + '/' + entry.Name;
                keys.push_back({u'1' + path, '1' + native, std::move(entry)});
            } else {
                keys.push_back({u'0' + name, '0' + entry.Name, std::move(entry)});
            }
            ProcessPendingEvents();
        }
        const TLocaleCollator &collator = *FCollator;
        std::sort(keys.begin(), keys.end(), [&collator](const TEntryKey &a, const TEntryKey &b) {
            return collator.Less(a.Key, a.Bytes, b.Key, b.Bytes);
        });
        FWalkPath.push_back(id);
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
    if (listable && !cycle)
        FWalkPath.pop_back();

    AppendFolderTemplate(TTemplate::FolderFooter, title);
}

void TPageGenerator::AddUrlEntry(const TWalkFolder &dir, const TDirEntry &file, const QString &fileName)
{
    ++FBookmarkCount;
    const QDate today = LocalDate();
    // A null default tells an absent key from a present empty one.
    QString url = file.IsRegular ? ReadProfileString(dir.Native + '/' + file.Name, u"InternetShortcut",
                                                     u"URL", QString(), false)
                                 : QString();
    if (url.isNull()) {
        ++FMissingUrlCount;
        url = QStringLiteral("???");
    }
    const QString title = StripUrlExtension(fileName);
    FBuffer = TemplateLines(TTemplate::UrlData);
    ReplaceInLines(FBuffer, QStringLiteral("$path0"), dir.Path);
    ReplaceInLines(FBuffer, QStringLiteral("$path1"), RelativePath(dir.Path));
    ReplaceInLines(FBuffer, QStringLiteral("$path2"), RelativePathSpaced(dir.Path));
    ReplaceInLines(FBuffer, QStringLiteral("$url"), url);
    ReplaceInLines(FBuffer, QStringLiteral("$title0"), title);
    ReplaceInLines(FBuffer, QStringLiteral("$title1"), EncodeText(title));
    ReplaceInLines(FBuffer, QStringLiteral("$day"), QString::number(today.day()));
    ReplaceInLines(FBuffer, QStringLiteral("$month"), QString::number(today.month()));
    ReplaceInLines(FBuffer, QStringLiteral("$year"), QString::number(today.year()));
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
