#pragma once

#include <QByteArray>
#include <QString>

#include "sources/bookmarkerror.h"
#include "sources/icons.h"
#include "sources/walkstep.h"

// What else a file holds of a bookmark or folder (see TWalkStep): empty where it holds nothing.
struct TItemDetails
{
    qint64 Added = NoTime;
    qint64 Modified = NoTime;
    bool Toolbar = false;
    TStepTexts<QString> Texts{}; // those that are fields (tags, note, keyword...)
    QString &Text(TStepText which) { return Texts[size_t(which)]; }
};

// What a reader gives its folders and bookmarks to. It begins the base (titled baseTitle) with
// the first of them, keeps folders nested in pairs, and fails a file nested deeper than
// MaxFolderDepth.
class TBookmarkWriter
{
public:
    TBookmarkWriter(TStepSink &sink, QString baseTitle) : FSink(sink), FBaseTitle(std::move(baseTitle)) {}
    void BeginFolder(const QString &title, const TItemDetails &details = {});
    // url null: the bookmark has none ("???" on the page). A bookmark without a title takes its
    // URL as title, as browsers show it. icon: the data: URI the file gives for it, if any.
    void AddBookmark(const QString &title, const QString &url, QStringView icon = {},
                     const TItemDetails &details = {});
    // Icons are looked for only once asked for: in the browser's store when there is one, or as
    // the file gives them. The store stays the caller's, and lives as long as the source; path
    // names it in what is said when it cannot be read.
    void WantIcons(TIconStore *store, const QString &path = QString())
    {
        FIconsWanted = true;
        FIcons = store;
        FIconsPath = path;
    }
    bool IconsWanted() const { return FIconsWanted; }
    // Times, tags, descriptions, keywords and the toolbar are given only once asked for; readers
    // may leave out reading them until then.
    void WantDetails() { FDetailsWanted = true; }
    bool DetailsWanted() const { return FDetailsWanted; }
    // Said with the next step, as something the run should tell that is no part left unread: the
    // icons of the store at path could not be read, and why.
    void IconsNotRead(const QString &path, const QString &why);
    // A part of the file that could not be read ("what: why"), said with the next step as a part
    // the run could not read: the page is made without it.
    void PartNotRead(const QString &problem) { FProblem = problem; }
    // The file's own title for the base, when it is found before the first folder or bookmark.
    void SetBaseTitle(const QString &title)
    {
        if (!FBaseBegun)
            FBaseTitle = title;
    }
    // Ends the innermost folder; the base is ended only by Finish().
    void EndFolder();
    // Ends every folder still open, and the base.
    void Finish();
    // Asked now and then while a reader reads; throws ERunStopped once the run is to end.
    void CheckStop();
    // Whether the run is to end, without handling events or throwing (see TStepSink::StopAsked).
    bool StopAsked() const { return FSink.StopAsked(); }
    TStopCheck StopCheck()
    {
        return {[this] { CheckStop(); }, [this] { return StopAsked(); }};
    }

private:
    void BeginBase();
    void Give(TStepView step);
    // The bookmark's icon from the store; empty, with a notice, once the store cannot be read.
    const QByteArray *StoredIcon(const QString &url);

    TStepSink &FSink;
    QString FBaseTitle;
    bool FBaseBegun = false;
    int FDepth = 0; // folders open below the base
    bool FIconsWanted = false;
    bool FDetailsWanted = false;
    TIconStore *FIcons = nullptr;
    QString FIconsPath;
    QString FNotice;
    QString FProblem;
};

// Whether a file's first bytes are those of a Netscape bookmark file: its DOCTYPE within them, or
// HTML whose first list holds a bookmark or a folder.
bool IsNetscapeBookmarkFile(QByteArrayView head);

// The readers of each kind. The text formats read the file open as fd from its start, as it
// comes, and never hold it whole; Firefox's database is read from a snapshot.
void ReadNetscapeBookmarks(int fd, TBookmarkWriter &out);
void ReadChromiumBookmarks(int fd, TBookmarkWriter &out);
// The same read by RapidJSON alone, as ReadChromiumBookmarks reads what its fast reader declines:
// what that reader is held to.
void ReadChromiumBookmarksByRapidJson(int fd, TBookmarkWriter &out);
void ReadXbelBookmarks(int fd, TBookmarkWriter &out);
// qutebrowser's bookmarks/urls and quickmarks; Safari's Bookmarks.plist, binary or XML.
bool IsQutebrowserBookmarks(QByteArrayView head);
bool IsQutebrowserQuickmarks(QByteArrayView head);
void ReadQutebrowserBookmarks(int fd, TBookmarkWriter &out);
void ReadQutebrowserQuickmarks(int fd, TBookmarkWriter &out);
void ReadSafariBookmarks(int fd, TBookmarkWriter &out);
void ReadFirefoxBookmarks(const QByteArray &nativePath, TBookmarkWriter &out);
