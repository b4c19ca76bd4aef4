#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "platform/fd.h"
#include "sources/bookmarkwriter.h"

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
    // The base's title before the file gives its own.
    QString BaseTitle() const;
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
