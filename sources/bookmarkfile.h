#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "generation/walkahead.h"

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

// The steps of the walk of a bookmarks file: its folders and bookmarks in the file's own order,
// with their titles as stored. The top folder is the base itself, titled by the file's name; a
// folder's path is its parent's path, the separator and its title. A file that cannot be read as
// its kind raises an error that names the file and what is wrong.
std::vector<TWalkEvent> ReadBookmarkFile(const QByteArray &nativePath, const QString &basePath);

// Builds the steps while a file is read: every folder begun is ended, and paths are joined.
class TStepBuilder
{
public:
    explicit TStepBuilder(const QString &basePath);
    void BeginFolder(const QString &title);
    // url null: the bookmark has none ("???" on the page).
    void AddBookmark(const QString &title, const QString &url);
    void EndFolder();
    int Depth() const { return int(FPaths.size()) - 1; }
    // Ends the base folder and gives the steps.
    std::vector<TWalkEvent> Finish();

private:
    std::vector<TWalkEvent> FSteps;
    std::vector<QString> FPaths;
};

// The readers of each kind; bytes is the whole file (all but Firefox's database), given up as soon
// as it is no longer needed.
void ReadNetscapeBookmarks(QByteArray bytes, TStepBuilder &steps);
void ReadChromiumBookmarks(QByteArray bytes, TStepBuilder &steps);
void ReadXbelBookmarks(QByteArray bytes, TStepBuilder &steps);
void ReadFirefoxBookmarks(const QString &databasePath, TStepBuilder &steps);

// What a reader raises: what is wrong with the file; ReadBookmarkFile adds the file's name.
struct TBookmarkFileError
{
    QString What;
};
