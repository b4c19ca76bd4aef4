#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/fd.h"
#include "sources/bookmarkwriter.h"
#include "sources/inputs.h"

// Bookmarks files that may stand as the base in place of a folder, known by their content.
enum class TBookmarkFileKind
{
    None,
    Netscape,      // the HTML bookmark file every browser exports
    ChromiumJson,  // the Bookmarks file of a Chromium-family profile
    FirefoxPlaces, // the places.sqlite of a Firefox profile
    Xbel,          // the XML bookmark exchange format
    Falkon,        // Falkon's bookmarks.json, JSON of Chromium's shape
    Qutebrowser,   // qutebrowser's bookmarks/urls, a bookmark a line
    Quickmarks,    // qutebrowser's quickmarks, a named address a line
    Safari,        // Safari's Bookmarks.plist, a property list
};

// What a kind of bookmarks file is, how it is known and read, and what else is read with it. Adding
// a kind is a row of the table and a reader.
struct TBookmarkFileKindInfo
{
    TBookmarkFileKind Kind;
    const char *Name;     // as the help and the messages name it: "Netscape bookmark file"
    const char *Patterns; // the file picker's name patterns
    // Whether a file's first bytes (up to 4 KiB) are of this kind. Asked in the table's order, a
    // kind known by a guess from what the file holds after those with a signature of their own.
    bool (*Known)(QByteArrayView head);
    bool Guessed;
    // The reader: of the file open as fd, read from its start (a text format); or of the file
    // at a path, read from a snapshot (a database).
    void (*ReadOpen)(int fd, TBookmarkWriter &out);
    void (*ReadSnapshot)(const QByteArray &nativePath, TBookmarkWriter &out);
    // A browser's store: the profile's name as the browser shows it, empty where it names none
    // (the profile folder's name stands for it then). Null for a file that gives its own title.
    QString (*ProfileName)(const QString &path);
    // The browser's icon store beside the file (its name in the same folder), and how it is
    // opened; null where the kind has none.
    const char *IconStore;
    std::unique_ptr<TIconStore> (*OpenIcons)(const QByteArray &nativePath, const TStopCheck &stop);
    // The files beside it that hold part of its state, as suffixes of its name: a database's
    // write-ahead log and rollback journal.
    const char *const *Companions;
};

// Every kind, in the order the help and the messages list them.
const std::vector<TBookmarkFileKindInfo> &BookmarkFileKinds();
// The row of a kind; null for None.
const TBookmarkFileKindInfo *BookmarkFileKindInfo(TBookmarkFileKind kind);
// The kinds' names, as a list: "Netscape bookmark file, Chromium Bookmarks, ...".
QString BookmarkFileKindNames();

// The kind of a file, from its first bytes; None for a file of no kind known, or none at all.
TBookmarkFileKind BookmarkFileKind(const QByteArray &nativePath);

// A bookmarks file as a source: its folders and bookmarks in the file's own order, with their
// titles as stored, below the base, which takes the file's own title where it has one (a Netscape
// file's <H1>, else its <TITLE>; an XBEL file's top <title>), else "Bookmarks". A browser's root
// folder that holds nothing is left out. A file that cannot be read as its kind fails with an
// error that names the file and what is wrong. With icons wanted, each bookmark of a browser's file
// carries the icon its profile keeps for the page, and each of a Netscape file the icon the file
// gives; an icon store that cannot be read leaves the icons empty and is said in a notice.
class TBookmarkFileSource : public TStepSource
{
public:
    // With inputs, the file and what is read beside it are noted there.
    TBookmarkFileSource(TBookmarkFileKind kind, QByteArray native, TSourceWants wants = {},
                        TSourceInputs *inputs = nullptr);
    void Open() override;
    void Run(TStepSink &sink) override;

private:
    // The base's title before the file gives its own.
    QString BaseTitle() const;
    // Raises what is wrong with the file, its name put in.
    [[noreturn]] void Fail(const QString &what) const;

    TBookmarkFileKind FKind;
    const TBookmarkFileKindInfo *FInfo; // null for None
    QByteArray FNative;
    TSourceWants FWants;
    TSourceInputs *FInputs;
    // The icons' store, once opened: the icons it gave are kept by reference until the steps are
    // taken, so it lives as long as the source.
    std::unique_ptr<TIconStore> FIconStore;
    bool FOpened = false;
    TFd FFd; // the text formats' file, once opened
};
