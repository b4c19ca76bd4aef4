#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "platform/error.h"
#include "platform/fd.h"
#include "sources/icons.h"
#include "sources/walkstep.h"

// Bookmarks files that may stand as the base in place of a folder, known by their content.
enum class TBookmarkFileKind
{
    None,
    Netscape,      // the HTML bookmark file every browser exports
    ChromiumJson,  // the Bookmarks file of a Chromium-family profile
    FirefoxPlaces, // the places.sqlite of a Firefox profile
    Xbel,          // the XML bookmark exchange format
};

// The kind of a file, from its first bytes; None for a file of no kind known, or none at all.
TBookmarkFileKind BookmarkFileKind(const QByteArray &nativePath);

// What a reader raises: what is wrong with the file; the source adds the file's name.
class EBookmarkFileError : public EPulmekError
{
public:
    using EPulmekError::EPulmekError;
    const QString &What() const noexcept { return Message(); }
};

// What a reader gives its folders and bookmarks to. It begins the base (titled baseTitle) with
// the first of them, keeps folders nested in pairs, and fails a file nested deeper than
// MaxFolderDepth.
class TBookmarkWriter
{
public:
    TBookmarkWriter(TStepSink &sink, QString baseTitle) : FSink(sink), FBaseTitle(std::move(baseTitle)) {}
    void BeginFolder(QStringView title);
    // url null: the bookmark has none ("???" on the page). A bookmark without a title takes its
    // URL as title, as browsers show it. icon: the data: URI the file gives for it, if any.
    void AddBookmark(QStringView title, const QString &url, QStringView icon = {});
    // Icons are looked for only once asked for: in the browser's store when there is one, or as
    // the file gives them.
    // path names the store in what is said when it cannot be read.
    // The store stays the caller's, and lives as long as the source.
    void WantIcons(TIconStore *store, const QString &path = QString())
    {
        FIconsWanted = true;
        FIcons = store;
        FIconsPath = path;
    }
    bool IconsWanted() const { return FIconsWanted; }
    // Said with the first step: something the run should tell, that is no part left unread.
    void SetNotice(const QString &notice) { FNotice = notice; }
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
    TIconStore *FIcons = nullptr;
    QString FIconsPath;
    QString FNotice;
};

// The readers of each kind. The text formats read the file open as fd from its start, as it
// comes, and never hold it whole; Firefox's database is read from a snapshot.
void ReadNetscapeBookmarks(int fd, TBookmarkWriter &out);
void ReadChromiumBookmarks(int fd, TBookmarkWriter &out);
void ReadXbelBookmarks(int fd, TBookmarkWriter &out);
void ReadFirefoxBookmarks(const QByteArray &nativePath, TBookmarkWriter &out);

// Reads what is left of a file, bytes at a time; raises the reason when reading fails.
qsizetype ReadBookmarkBytes(int fd, char *into, qsizetype size);

// A bookmarks file as a source: its folders and bookmarks in the file's own order, with their
// titles as stored, below the base, which takes the file's own title where it has one (a Netscape
// file's <H1>, else its <TITLE>; an XBEL file's top <title>), else "Bookmarks". A browser's root
// folder that holds nothing is left out. A file that cannot be read as its kind fails with an
// error that names the file and what is wrong. With icons, each bookmark of a browser's file
// carries the icon its profile keeps for the page, and each of a Netscape file the icon the file
// gives; an icon store that cannot be read leaves the icons empty and is said in a notice.
class TBookmarkFileSource : public TStepSource
{
public:
    TBookmarkFileSource(TBookmarkFileKind kind, QByteArray native, bool icons = false);
    void Open() override;
    void Run(TStepSink &sink) override;

private:
    // Raises what is wrong with the file, its name put in.
    [[noreturn]] void Fail(const QString &what) const;

    TBookmarkFileKind FKind;
    QByteArray FNative;
    bool FIcons;
    // The icons' store, once opened: the icons it gave are kept by reference until the steps are
    // taken, so it lives as long as the source.
    std::unique_ptr<TIconStore> FIconStore;
    bool FOpened = false;
    TFd FFd; // the text formats' file, once opened
};
