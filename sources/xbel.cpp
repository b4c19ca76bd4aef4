// XBEL, the XML bookmark exchange language: <folder> and <bookmark href="..."> elements, each with
// a <title>, a <desc> and the times they were added and modified; <separator> and everything else
// is passed over.
//
// The file is read by expat, block by block: a streaming parser that reads XML at a few times the
// speed of QXmlStreamReader and keeps nothing but the elements open. It loads no external entity
// and no external DTD, and bounds what internal entities may expand to.

#include <QDateTime>
#include <QStringDecoder>
#include <cstring>
#include <exception>
#include <expat.h>
#include <memory>
#include <utility>
#include <vector>

#include "platform/language.h"
#include "platform/text.h"
#include "sources/bookmarkerror.h"
#include "sources/bookmarkwriter.h"

namespace {

// How deep elements of any kind may nest: the folders' limit, and room for what a bookmark or a
// folder holds. Expat keeps something for each open element, so this bounds its memory.
constexpr qsizetype MaxElementDepth = MaxFolderDepth + 64;
constexpr qsizetype BlockSize = 64 * 1024;
constexpr qsizetype MaxReadSize = 64 * 1024 * 1024;
// Parts an element's name is made of where it stands in a namespace: the namespace, this, the name.
constexpr char NamespaceSeparator = '|';

// A time of the added or modified attribute: ISO 8601, taken as UTC where it names no zone; some
// tools write seconds (or milliseconds) since 1970 instead.
qint64 XbelTime(const char *value)
{
    if (!value)
        return NoTime;
    const QString text = QString::fromUtf8(value).trimmed();
    if (text.isEmpty())
        return NoTime;
    bool number = false;
    const qint64 seconds = text.toLongLong(&number);
    if (number)
        return seconds <= 0 ? NoTime : seconds < 100'000'000'000LL ? seconds * 1000 : seconds;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return NoTime;
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toMSecsSinceEpoch();
}

// The encoding the XML declaration at the start of the file names, where expat cannot read it
// itself; empty where it can: none named (UTF-8), UTF-8, UTF-16, US-ASCII, ISO-8859-1, or a file
// that begins with a byte order mark.
QByteArray ForeignEncoding(QByteArrayView head)
{
    if (!head.startsWith("<?xml"))
        return {};
    const qsizetype end = head.indexOf("?>");
    if (end < 0)
        return {};
    const QByteArrayView declaration = head.first(end);
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    at += qsizetype(sizeof "encoding" - 1);
    const auto skipBlanks = [&] {
        while (at < declaration.size() && std::strchr(" \t\r\n", declaration[at]) && declaration[at])
            ++at;
    };
    skipBlanks();
    if (at >= declaration.size() || declaration[at] != '=')
        return {};
    ++at;
    skipBlanks();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    const char quote = declaration[at++];
    const qsizetype close = declaration.indexOf(quote, at);
    if (close < 0)
        return {};
    const QByteArray name = declaration.sliced(at, close - at).toByteArray();
    const QByteArray lower = name.toLower();
    if (lower == "utf-8" || lower == "us-ascii" || lower == "iso-8859-1" || lower.startsWith("utf-16"))
        return {};
    return name;
}

// Texts of expat's errors as the page's readers see them; expat's own English for the rare ones.
QString ExpatError(XML_Error code)
{
    switch (code) {
    case XML_ERROR_NO_ELEMENTS:
        return Pulmek::tr("it is cut short: an element is not closed");
    case XML_ERROR_INVALID_TOKEN:
        return Pulmek::tr("it is not well-formed (or not in the encoding it declares)");
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
        return Pulmek::tr("it ends in the middle of a tag or character");
    case XML_ERROR_TAG_MISMATCH:
        return Pulmek::tr("an end tag does not match its start tag");
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
        return Pulmek::tr("an attribute is given twice");
    case XML_ERROR_UNDEFINED_ENTITY:
        return Pulmek::tr("it uses an entity it does not declare");
    case XML_ERROR_INCORRECT_ENCODING:
        return Pulmek::tr("it is not in the encoding it declares");
    case XML_ERROR_UNKNOWN_ENCODING:
        return Pulmek::tr("its encoding is not known");
    case XML_ERROR_SYNTAX:
        return Pulmek::tr("it is not well-formed");
    default:
        return QString::fromUtf8(XML_ErrorString(code));
    }
}

// The reader's state between expat's calls.
class TXbelReader
{
public:
    explicit TXbelReader(TBookmarkWriter &steps) : FSteps(steps) {}

    // Reads the file from fd to its end, or to the end of its root element.
    void Read(int fd)
    {
        std::vector<char> block(BlockSize);
        qsizetype size = ReadBookmarkBytes(fd, block.data(), BlockSize);
        // Expat reads UTF-8, UTF-16, US-ASCII and ISO-8859-1; a file in another encoding reaches it
        // as UTF-8.
        const QByteArray foreign = ForeignEncoding(QByteArrayView(block.data(), size));
        std::unique_ptr<QStringDecoder> decoder;
        if (!foreign.isEmpty()) {
            decoder = std::make_unique<QStringDecoder>(foreign.constData());
            if (!decoder->isValid())
                throw EBookmarkFileError(
                    Pulmek::tr("its encoding %1 is not known").arg(QString::fromLatin1(foreign)));
        }
        // The encoding given here stands over the one the file declares.
        FParser.reset(XML_ParserCreateNS(decoder ? "UTF-8" : nullptr, NamespaceSeparator));
        if (!FParser)
            throw std::bad_alloc();
        XML_SetUserData(FParser.get(), this);
        XML_SetElementHandler(FParser.get(), &TXbelReader::OnStart, &TXbelReader::OnEnd);
        // The first block, read to learn the encoding, is parsed where it stands. Every later one is
        // read into expat's own buffer, into which XML_Parse would copy it; one that is decoded
        // first is read into block again.
        // A token longer than what is read at a time (an address of 100 MB) is looked at again from
        // its start with each block that follows it: where a block brought no event, the next is
        // read twice as large, so that the looking costs time linear in the token's length.
        qsizetype readSize = BlockSize;
        for (bool first = true;; first = false) {
            bool last = size == 0;
            const quint64 eventsBefore = FEvents;
            XML_Status status;
            if (decoder) {
                const QByteArray utf8 = QString(decoder->decode(QByteArrayView(block.data(), size))).toUtf8();
                if (decoder->hasError())
                    throw EBookmarkFileError(Pulmek::tr("it is not in the encoding it declares"));
                status = XML_Parse(FParser.get(), utf8.constData(), int(utf8.size()), last);
            } else if (first) {
                status = XML_Parse(FParser.get(), block.data(), int(size), last);
            } else {
                void *into = XML_GetBuffer(FParser.get(), int(readSize));
                if (!into)
                    throw std::bad_alloc();
                size = ReadBookmarkBytes(fd, static_cast<char *>(into), readSize);
                last = size == 0;
                status = XML_ParseBuffer(FParser.get(), int(size), last);
            }
            if (FError)
                std::rethrow_exception(FError);
            if (FDone)
                break;
            if (status != XML_STATUS_OK) {
                throw EBookmarkFileError(Pulmek::tr("%1 in line %2, column %3")
                                             .arg(ExpatError(XML_GetErrorCode(FParser.get())))
                                             .arg(XML_GetCurrentLineNumber(FParser.get()))
                                             .arg(XML_GetCurrentColumnNumber(FParser.get())));
            }
            if (last)
                break;
            FSteps.CheckStop();
            readSize = FEvents == eventsBefore ? std::min(2 * readSize, MaxReadSize) : BlockSize;
            if (decoder) {
                block.resize(size_t(readSize));
                size = ReadBookmarkBytes(fd, block.data(), readSize);
            }
        }
        if (!FInXbel)
            throw EBookmarkFileError(Pulmek::tr("it holds no <xbel> element"));
    }

private:
    // Per open element that matters: a folder (begun on the page or not yet) or a bookmark.
    struct TOpen
    {
        bool Folder = false;
        bool Begun = false;
        bool HasHref = false; // a bookmark without href has no URL ("???" on the page)
        QString Title;
        QString Href;
        TItemDetails Details;
    };
    // The text of an element read whole, with that of the elements in it.
    enum class TText
    {
        None,
        BaseTitle,
        Title,
        Note,
    };

    struct TFreeParser
    {
        void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
    };

    static TXbelReader &Of(void *data) { return *static_cast<TXbelReader *>(data); }

    // What a handler raises goes to Read(), past expat's own frames.
    template <typename F> void Guarded(F &&handle)
    {
        if (FError || FDone)
            return;
        try {
            handle();
        } catch (...) {
            FError = std::current_exception();
            XML_StopParser(FParser.get(), XML_FALSE);
        }
    }

    void BeginPending()
    {
        if (FOpenCount > 0 && Innermost().Folder && !Innermost().Begun) {
            FSteps.BeginFolder(Innermost().Title, Innermost().Details);
            Innermost().Begun = true;
        }
    }

    static void OnStart(void *data, const XML_Char *qualified, const XML_Char **attributes)
    {
        TXbelReader &reader = Of(data);
        ++reader.FEvents;
        reader.Guarded([&] { reader.Start(qualified, attributes); });
    }
    static void OnEnd(void *data, const XML_Char *)
    {
        TXbelReader &reader = Of(data);
        ++reader.FEvents;
        reader.Guarded([&] { reader.End(); });
    }
    // Set only while a text is read: the blanks between elements call nothing.
    static void OnText(void *data, const XML_Char *text, int length)
    {
        TXbelReader &reader = Of(data);
        ++reader.FEvents;
        if (!reader.FError)
            reader.FTextBytes.append(text, length);
    }

    void Start(const char *qualified, const char **attributes)
    {
        if (qsizetype(FCounted.size()) + FTextDepth >= MaxElementDepth)
            throw EBookmarkFileError(
                Pulmek::tr("its elements are nested deeper than %1 levels").arg(MaxElementDepth));
        if (FText != TText::None) {
            ++FTextDepth;
            return;
        }
        const char *separator = std::strrchr(qualified, NamespaceSeparator);
        const QByteArrayView name(separator ? separator + 1 : qualified);
        const auto attribute = [attributes](const char *wanted) -> const char * {
            for (const char **at = attributes; *at; at += 2)
                if (std::strcmp(*at, wanted) == 0)
                    return at[1];
            return nullptr;
        };
        if (!FInXbel) {
            if (name != "xbel")
                throw EBookmarkFileError(Pulmek::tr("its root element is not <xbel>"));
            FInXbel = true;
            FCounted.push_back(false);
        } else if (name == "folder" || name == "bookmark") {
            BeginPending();
            TOpen &item = PushOpen();
            item.Folder = name == "folder";
            if (!item.Folder) {
                if (const char *href = attribute("href")) {
                    item.HasHref = true;
                    AssignUtf8(item.Href, QByteArrayView(href));
                    if (item.Href.isNull())
                        item.Href = u""_qs; // href="": a URL, if an empty one
                }
            }
            if (FSteps.DetailsWanted()) {
                item.Details.Added = XbelTime(attribute("added"));
                item.Details.Modified = XbelTime(attribute("modified"));
            }
            FCounted.push_back(true);
        } else if (name == "title" && FOpenCount == 0 && FCounted.size() == 1) {
            // The file's own title, which the page's top folder takes.
            BeginText(TText::BaseTitle);
        } else if (name == "title" && FOpenCount > 0 && !Innermost().Begun) {
            BeginText(TText::Title);
        } else if (name == "desc" && FOpenCount > 0 && !Innermost().Begun && FSteps.DetailsWanted()) {
            BeginText(TText::Note);
        } else {
            if (name == "separator")
                BeginPending();
            FCounted.push_back(false);
        }
    }

    void BeginText(TText which)
    {
        FText = which;
        FTextDepth = 1;
        FTextBytes.clear();
        XML_SetCharacterDataHandler(FParser.get(), &TXbelReader::OnText);
    }

    void End()
    {
        if (FText != TText::None) {
            if (--FTextDepth > 0)
                return;
            const TText which = std::exchange(FText, TText::None);
            XML_SetCharacterDataHandler(FParser.get(), nullptr);
            if (which == TText::BaseTitle)
                FSteps.SetBaseTitle(QString::fromUtf8(FTextBytes));
            else if (which == TText::Title)
                AssignUtf8(Innermost().Title, FTextBytes);
            else
                Innermost().Details.Text(TStepText::Note) = QString::fromUtf8(FTextBytes).trimmed();
            FTextBytes.resize(0);
            return;
        }
        const bool item = FCounted.back();
        FCounted.pop_back();
        if (FCounted.empty()) {
            // The end of the root element: whatever follows is not read.
            FDone = true;
            XML_StopParser(FParser.get(), XML_FALSE);
            return;
        }
        if (!item)
            return;
        const TOpen &closing = Innermost();
        if (closing.Folder) {
            if (!closing.Begun)
                FSteps.BeginFolder(closing.Title, closing.Details);
            FSteps.EndFolder();
        } else {
            FSteps.AddBookmark(closing.Title, closing.HasHref ? closing.Href : NoHref, {}, closing.Details);
        }
        --FOpenCount;
    }

    // The innermost folder or bookmark open; its place is kept with the memory of its texts for
    // the next one opened at its depth, so that most need no allocation.
    TOpen &Innermost() { return FOpen[size_t(FOpenCount - 1)]; }
    TOpen &PushOpen()
    {
        if (FOpenCount == qsizetype(FOpen.size()))
            FOpen.emplace_back();
        TOpen &item = FOpen[size_t(FOpenCount++)];
        item.Begun = false;
        item.HasHref = false;
        item.Title.resize(0);
        item.Details = {};
        return item;
    }

    TBookmarkWriter &FSteps;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, TFreeParser> FParser;
    std::vector<TOpen> FOpen; // FOpenCount of them open, innermost last
    qsizetype FOpenCount = 0;
    const QString NoHref;
    std::vector<bool> FCounted; // per element: whether it is on the open list
    bool FInXbel = false;
    bool FDone = false;
    TText FText = TText::None;
    qsizetype FTextDepth = 0; // elements open in the text being read, its own included
    QByteArray FTextBytes;
    quint64 FEvents = 0; // the handlers' calls so far
    std::exception_ptr FError;
};

} // namespace

void ReadXbelBookmarks(int fd, TBookmarkWriter &steps)
{
    TXbelReader reader(steps);
    reader.Read(fd);
}
