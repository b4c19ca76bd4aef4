// XBEL, the XML bookmark exchange language: <folder> and <bookmark href="..."> elements, each with
// a <title>, a <desc> and the times they were added and modified; <separator> and everything else
// is passed over.

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

#include "platform/language.h"
#include "sources/bookmarkwriter.h"

namespace {

// How deep elements of any kind may nest: the folders' limit, and room for what a bookmark or a
// folder holds. The reader keeps something for each open element, so this bounds its memory.
constexpr qsizetype MaxElementDepth = MaxFolderDepth + 64;

// A time of the added or modified attribute: ISO 8601, taken as UTC where it names no zone; some
// tools write seconds (or milliseconds) since 1970 instead.
qint64 XbelTime(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return NoTime;
    bool number = false;
    const qint64 seconds = text.toLongLong(&number);
    if (number)
        return seconds <= 0 ? NoTime : seconds < 100'000'000'000LL ? seconds * 1000 : seconds;
    QDateTime time = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return NoTime;
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toMSecsSinceEpoch();
}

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
        TItemDetails Details;
    };
    std::vector<TOpen> open;
    std::vector<bool> counted; // per element: whether it is on the open list
    const auto beginPending = [&] {
        if (!open.empty() && open.back().Folder && !open.back().Begun) {
            steps.BeginFolder(open.back().Title, open.back().Details);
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
                    Pulmek::tr("its elements are nested deeper than %1 levels").arg(MaxElementDepth));
            const QStringView name = xml.name();
            if (!inXbel) {
                if (name != u"xbel")
                    throw EBookmarkFileError(Pulmek::tr("its root element is not <xbel>"));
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
                if (steps.DetailsWanted()) {
                    item.Details.Added = XbelTime(xml.attributes().value(QStringLiteral("added")));
                    item.Details.Modified = XbelTime(xml.attributes().value(QStringLiteral("modified")));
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
            } else if (name == u"desc" && !open.empty() && !open.back().Begun && steps.DetailsWanted()) {
                open.back().Details.Note =
                    xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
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
                    steps.BeginFolder(closing.Title, closing.Details);
                steps.EndFolder();
            } else {
                steps.AddBookmark(closing.Title, closing.Href.isNull() ? QString() : closing.Href, {},
                                  closing.Details);
            }
        }
    }
    if (xml.hasError()) {
        // Some of the reader's messages end in a full stop, which would stand in mid-sentence.
        QString what = xml.errorString();
        if (what.endsWith(u'.'))
            what.chop(1);
        throw EBookmarkFileError(
            Pulmek::tr("%1 in line %2, column %3").arg(what).arg(xml.lineNumber()).arg(xml.columnNumber()));
    }
    if (!inXbel)
        throw EBookmarkFileError(Pulmek::tr("it holds no <xbel> element"));
}
