#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "generation/formstate.h"
#include "generation/textops.h"
#include "generation/walkahead.h"
#include "platform/collation.h"
#include "platform/dirlist.h"

// The error shown when a run is started without a base folder.
inline constexpr char NoFolderChosenMessage[] =
    "No folder chosen: select a Favorites (bookmarks) directory first";

// Page generation: the run started and stopped by the Generate/Stop button, the depth-first walk
// of the base folder (files before subfolders, each sorted by the locale without regard to case)
// and the expansion of the templates into FOutput.
class TPageGenerator : public TFormState
{
public:
    // Starts a run when none goes, asks the running one to stop otherwise. A click while a stopped
    // run is still unwinding is ignored, so one page never mixes two runs. An empty base folder, or
    // one that cannot be listed, raises an error and starts no run: the last page stays.
    void ButtonStartClick();

    // The text escaped by the entity table when FEncode is on, unchanged otherwise.
    QString EncodeText(const QString &text) const;
    // The folder's path below FBaseDir (the first FBaseDir length + 1 characters dropped), encoded.
    QString RelativePath(const QString &folder) const;
    // RelativePath with every path separator turned into a space.
    QString RelativePathSpaced(const QString &folder) const;

    bool Running() const { return FRunning; }
    // Progress of the current (or last) run.
    qint64 FolderCount() const { return FFolderCount; }
    qint64 BookmarkCount() const { return FBookmarkCount; }
    // Bookmarks of the current (or last) run whose file gave no URL.
    qint64 MissingUrlCount() const { return FMissingUrlCount; }

protected:
    // Appends the block of one folder and, recursively, of everything below it. listing, when
    // given, is the folder's listing made already.
    void AddFolder(const TWalkFolder &dir, const QString &title, TFolderListing *listing = nullptr);
    // Appends the Url Data block of one file in folder dir.
    void AddUrlEntry(const TWalkFolder &dir, const TDirEntry &file, const QString &fileName);
    // Whether a run lists and reads ahead on a second thread (TWalkAhead) while this one expands
    // the templates. The page is the same either way; only when the file system is looked at
    // differs. Off, the walk is the plain recursive one, AddFolder.
    virtual bool WalkAhead() const { return true; }

private:
    void AppendFolderTemplate(TTemplate which, const QString &title);
    // The blocks of a walk made elsewhere: by TWalkAhead, or from a bookmarks file.
    void AddSteps(TWalkSteps &steps);
    // The Url Data block of one bookmark, with the URL already read (null: none).
    void AppendUrlData(const QString &dir, const QString &title, QString url);

    bool FRunning = false; // from the start of a run until it has returned, stop or not
    qint64 FFolderCount = 0;
    qint64 FBookmarkCount = 0;
    qint64 FMissingUrlCount = 0;
    // The folders above the base and those being walked, to cut cycles through links.
    std::vector<TFolderId> FWalkPath;
    const TLocaleCollator *FCollator = nullptr;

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
};
