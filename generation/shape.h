#pragma once

#include <QString>
#include <QStringView>
#include <atomic>
#include <memory>

#include "platform/scheme.h"
#include "sources/walkstep.h"

// Which bookmarks a filter lets on the page: asked of each bookmark with the path of its folder
// below the base (titles joined by "/").
class TBookmarkFilter
{
public:
    virtual ~TBookmarkFilter() = default;
    virtual bool Accepts(const TStepView &bookmark, QStringView folderPath) const = 0;
    // Whether it asks what the check of links found, which is known only once the links are checked.
    virtual bool AsksLinkStatus() const { return false; }
};

// What a scheme asks of its sources' tree before the page is made of it: the sources laid over each
// other, only the bookmarks a filter lets through, each folder's entries in an order of their own.
struct TTreeShape
{
    TPageOrder Order = TPageOrder::Kept;
    bool FoldersFirst = true;
    bool Merge = false;
    std::shared_ptr<const TBookmarkFilter> Filter; // null: every bookmark
    bool Any() const { return Order != TPageOrder::Kept || Merge || Filter; }
};

// What a shaped run found, for its summary: read once the run has ended.
struct TShapeCounts
{
    std::atomic<qint64> Twins{0}; // bookmarks left out for the URL of one kept
};

// The tree of source, shaped: the source is read whole on the source's thread, kept in compact
// blocks, and given on as one tree. Folders of the same path are one where the shape merges (titles
// compared without regard to case, a browser's toolbar matched by what it is); a bookmark whose URL
// (normalised: NormalisedUrl) another already has is left out, its time added and tags given to the
// one kept, which names the sources that held it (TStepText::Sources).
std::unique_ptr<TStepSource> ShapeSource(std::unique_ptr<TStepSource> source, const TTreeShape &shape,
                                         std::shared_ptr<TShapeCounts> counts);

// A URL as twins are found by: scheme and host in lower case, the scheme's default port and an
// empty path's "/" dropped; nothing else changed.
QString NormalisedUrl(QStringView url);
// The same into result, whose memory is used again.
void NormaliseUrl(QStringView url, QString &result);
