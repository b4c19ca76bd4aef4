// XBEL, the XML bookmark exchange language: <folder> and <bookmark href="..."> elements, each with
// a <title>; <separator> and everything else is passed over.

#include <QFile>
#include <QXmlStreamReader>

#include "sources/bookmarkwriter.h"

namespace {

// How deep elements of any kind may nest: the folders' limit, and room for what a bookmark or a
// folder holds. The reader keeps something for each open element, so this bounds its memory.
constexpr qsizetype MaxElementDepth = MaxFolderDepth + 64;

} // namespace

void ReadXbelBookmarks(int fd, TBookmarkWriter &steps)
{
    // The reader takes the file in pieces as it goes.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw EBookmarkFileError(file.errorString());
    QXmlStreamReader xml(&file);
    // Per open element that matters: a folder (begun on the page or not yet) or a bookmark.
    struct TOpen
    {
        bool Folder = false;
        bool Begun = false;
        QString Title;
        QString Href;
    };
    std::vector<TOpen> open;
    std::vector<bool> counted; // per element: whether it is on the open list
    const auto beginPending = [&] {
        if (!open.empty() && open.back().Folder && !open.back().Begun) {
            steps.BeginFolder(open.back().Title);
            open.back().Begun = true;
        }
    };
    bool inXbel = false;
    qsizetype tokens = 0;
    while (!xml.atEnd()) {
        if (++tokens % 1024 == 0)
            steps.CheckStop();
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (qsizetype(counted.size()) >= MaxElementDepth)
                throw EBookmarkFileError(
                    QStringLiteral("its elements are nested deeper than %1 levels").arg(MaxElementDepth));
            const QStringView name = xml.name();
            if (!inXbel) {
                if (name != u"xbel")
                    throw EBookmarkFileError(QStringLiteral("its root element is not <xbel>"));
                inXbel = true;
                counted.push_back(false);
            } else if (name == u"folder" || name == u"bookmark") {
                beginPending();
                TOpen item;
                item.Folder = name == u"folder";
                if (!item.Folder) {
                    const QStringView href = xml.attributes().value(QStringLiteral("href"));
                    item.Href = href.isNull() ? QString() : href.toString();
                }
                open.push_back(std::move(item));
                counted.push_back(true);
            } else if (name == u"title" && open.empty() && counted.size() == 1) {
                // The file's own title, which the page's top folder takes.
                steps.SetBaseTitle(xml.readElementText(QXmlStreamReader::IncludeChildElements));
            } else if (name == u"title" && !open.empty() && !open.back().Begun) {
                open.back().Title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (open.back().Title.isNull())
                    open.back().Title = u""_qs;
            } else {
                if (name == u"separator")
                    beginPending();
                counted.push_back(false);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (counted.empty())
                break;
            const bool item = counted.back();
            counted.pop_back();
            if (!item)
                continue;
            TOpen closing = std::move(open.back());
            open.pop_back();
            if (closing.Folder) {
                if (!closing.Begun)
                    steps.BeginFolder(closing.Title);
                steps.EndFolder();
            } else {
                steps.AddBookmark(closing.Title, closing.Href.isNull() ? QString() : closing.Href);
            }
        }
    }
    if (xml.hasError()) {
        // Some of the reader's messages end in a full stop, which would stand in mid-sentence.
        QString what = xml.errorString();
        if (what.endsWith(u'.'))
            what.chop(1);
        throw EBookmarkFileError(QStringLiteral("%1 in line %2, column %3")
                                     .arg(what)
                                     .arg(xml.lineNumber())
                                     .arg(xml.columnNumber()));
    }
    if (!inXbel)
        throw EBookmarkFileError(QStringLiteral("it holds no <xbel> element"));
}
