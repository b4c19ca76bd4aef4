// The Netscape bookmark file: <DL> lists whose <DT> items are folders (<H3>title</H3> followed by
// their own <DL>) and bookmarks (<A HREF="url">title</A>), a <DD> after an item its description.
// Read by a small tag scanner of its own, without recursion, since the format is not well-formed
// HTML: <DT>, <DD> and <p> are never closed. The file is read in pieces; only what is being
// looked at (one tag, one title) is held.

#include <QStringDecoder>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <type_traits>
#include <unistd.h>

#include "platform/language.h"
#include "platform/text.h"
#include "sources/bookmarkwriter.h"
#include "sources/charsets.h"
#include "sources/htmlentities.h"

namespace {

constexpr qsizetype ChunkSize = 64 * 1024;
// How far from its start a file is looked at for what it is, and for its charset.
constexpr qsizetype HeadSize = 4096;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsHtmlSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The character at i of a tag's text: bytes of ASCII (QByteArrayView) or decoded text
// (QStringView).
template <typename View> char16_t CharAt(View text, qsizetype i)
{
    if constexpr (std::is_same_v<View, QByteArrayView>)
        return static_cast<unsigned char>(text[i]);
    else
        return text[i].unicode();
}

// The character in upper case, where it is an ASCII letter.
char16_t AsciiUpper(char16_t c)
{
    return c >= 'a' && c <= 'z' ? char16_t(c - 'a' + 'A') : c;
}

// Calls f(name, value) for each attribute of a tag's text (what follows the tag's name, up to the
// ">" that ends it), by the rules of HTML's tokenizer: a value is quoted with double or single
// quotes (and then holds any ">", blank or "=" as it is), or unquoted up to a blank; an attribute
// without "=" has the empty value. Text is QByteArrayView (bytes of ASCII) or QStringView; name and
// value are views into it.
template <typename View, typename F> void ForEachAttribute(View tag, F f)
{
    const auto at = [&tag](qsizetype i) { return CharAt(tag, i); };
    const qsizetype size = tag.size();
    qsizetype i = 0;
    while (i < size) {
        // Before a name: blanks and "/" pass.
        while (i < size && (IsHtmlSpace(at(i)) || at(i) == '/'))
            ++i;
        if (i >= size)
            return;
        // The name runs to a blank, "/", ">" or "=" (a first "=" belongs to it).
        const qsizetype nameStart = i++;
        while (i < size && !IsHtmlSpace(at(i)) && at(i) != '/' && at(i) != '=')
            ++i;
        const View name = tag.sliced(nameStart, i - nameStart);
        while (i < size && IsHtmlSpace(at(i)))
            ++i;
        if (i >= size || at(i) != '=') {
            f(name, tag.sliced(i, 0));
            continue;
        }
        ++i;
        while (i < size && IsHtmlSpace(at(i)))
            ++i;
        if (i < size && (at(i) == '"' || at(i) == '\'')) {
            const char16_t quote = at(i++);
            const qsizetype valueStart = i;
            while (i < size && at(i) != quote)
                ++i;
            f(name, tag.sliced(valueStart, i - valueStart));
            if (i < size)
                ++i; // the closing quote
            continue;
        }
        const qsizetype valueStart = i;
        while (i < size && !IsHtmlSpace(at(i)))
            ++i;
        f(name, tag.sliced(valueStart, i - valueStart));
    }
}

// Text as an attribute's value between double quotes holds it: & < > " as references.
QString EscapedValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The attributes of a bookmark's or folder's tag that the reader uses, each null where the tag has
// none; of an attribute given twice the first counts, as in HTML. With the details, the others are
// kept as they are to be written back (NAME="value" each, the name in upper case).
struct TTagAttributes
{
    QString Href;
    QString Icon;
    QString AddDate;
    QString LastModified;
    QString Tags;
    QString ShortcutUrl;
    QString PersonalToolbarFolder;
    QString Private;
    QString Others;

    // Reads the tag's text: bytes of ASCII, or decoded text.
    template <typename View> void Read(View tag, bool icon, bool details)
    {
        ForEachAttribute(tag, [&](View name, View value) {
            QString *into = nullptr;
            if (Is(name, "HREF"))
                into = &Href;
            else if (Is(name, "ICON"))
                into = icon ? &Icon : nullptr;
            else if (!details)
                return;
            else if (Is(name, "ADD_DATE"))
                into = &AddDate;
            else if (Is(name, "LAST_MODIFIED"))
                into = &LastModified;
            else if (Is(name, "TAGS"))
                into = &Tags;
            else if (Is(name, "SHORTCUTURL"))
                into = &ShortcutUrl;
            else if (Is(name, "PERSONAL_TOOLBAR_FOLDER"))
                into = &PersonalToolbarFolder;
            else if (Is(name, "PRIVATE"))
                into = &Private;
            else {
                KeepOther(name, value);
                return;
            }
            if (!into || !into->isNull())
                return;
            *into = Decoded(value);
        });
    }

private:
    template <typename View> static QString Decoded(View value)
    {
        QString text;
        if constexpr (std::is_same_v<View, QByteArrayView>)
            text = QString::fromLatin1(value);
        else
            text = value.toString();
        text = DecodeHtmlEntities(std::move(text), true);
        if (text.isNull())
            text = u""_qs; // there, but empty
        return text;
    }

    // An attribute no field holds, kept to be written back: only a name of letters, digits, "_",
    // "-" and ":" (what a name can be written back as, whatever the file held), each name once.
    template <typename View> void KeepOther(View name, View value)
    {
        QString upper;
        for (qsizetype k = 0; k < name.size(); ++k) {
            const char16_t c = AsciiUpper(CharAt(name, k));
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':'))
                return;
            upper += QChar(c);
        }
        if (upper.isEmpty() || (u' ' + Others).contains(u' ' + upper + u'='))
            return;
        if (!Others.isEmpty())
            Others += u' ';
        Others += upper + QLatin1String("=\"") + EscapedValue(Decoded(value)) + u'"';
    }

    // Whether a name is the one wanted (upper case ASCII), in any case.
    template <typename View> static bool Is(View name, const char *wanted)
    {
        const qsizetype length = qsizetype(std::strlen(wanted));
        if (name.size() != length)
            return false;
        for (qsizetype k = 0; k < length; ++k)
            if (AsciiUpper(CharAt(name, k)) != char16_t(wanted[k]))
                return false;
        return true;
    }
};

// The charset a <META> tag among the first bytes declares ("<meta charset=...>", or
// "charset=..." in the content of one for Content-Type); empty when none does.
QByteArray DeclaredCharset(QByteArrayView head)
{
    const QByteArray lower = head.toByteArray().toLower();
    for (qsizetype meta = lower.indexOf("<meta"); meta >= 0; meta = lower.indexOf("<meta", meta + 5)) {
        const qsizetype end = lower.indexOf('>', meta);
        const QByteArrayView tag = QByteArrayView(lower).sliced(meta, (end < 0 ? lower.size() : end) - meta);
        const qsizetype charset = tag.indexOf("charset");
        if (charset < 0)
            continue;
        qsizetype i = charset + 7;
        while (i < tag.size() && IsBlank(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() && (IsBlank(tag[i]) || tag[i] == '"' || tag[i] == '\''))
            ++i;
        qsizetype stop = i;
        while (stop < tag.size() &&
               (std::isalnum(static_cast<unsigned char>(tag[stop])) || std::strchr("-_.:()", tag[stop])))
            ++stop;
        if (stop > i)
            return tag.sliced(i, stop - i).toByteArray();
    }
    return {};
}

// How the file's text is decoded.
class TDecoding
{
public:
    // From what the file declares among its first bytes (read as browsers read a <meta> charset);
    // raises a charset that a bookmark file cannot be read in, or that this system cannot decode.
    explicit TDecoding(int fd)
    {
        QByteArray head(HeadSize, Qt::Uninitialized);
        const ssize_t n = ::pread(fd, head.data(), size_t(head.size()), 0);
        head.truncate(n > 0 ? n : 0);
        // A byte-order mark wins over what the text says, as browsers take it.
        if (head.startsWith("\xEF\xBB\xBF"))
            return;
        const QByteArray label = DeclaredCharset(head);
        if (label.isEmpty())
            return;
        const TWebCharset charset = WebCharset(label);
        const auto refuse = [&label] {
            return EBookmarkFileError(Pulmek::tr("its charset \"%1\" is none a bookmark file can be read in")
                                          .arg(QString::fromLatin1(label)));
        };
        switch (charset.Kind) {
        case TWebCharset::Utf8:
            return;
        case TWebCharset::Windows1252:
            FWindows1252 = true;
            return;
        case TWebCharset::Refused:
            throw refuse();
        case TWebCharset::Unknown:
        case TWebCharset::System:
            break;
        }
        if (charset.Kind == TWebCharset::System)
            FDecoder.emplace(charset.Name, QStringDecoder::Flag::Stateless);
        if (!FDecoder || !FDecoder->isValid())
            throw EBookmarkFileError(Pulmek::tr("its charset \"%1\" is none this system can read")
                                         .arg(QString::fromLatin1(label)));
        // Tags are found by their bytes: a charset that reads the bytes of ASCII as other
        // characters cannot be read so.
        QByteArray ascii = "\t\n\r";
        for (char c = 0x20; c < 0x7F; ++c)
            ascii += c;
        if (QString(FDecoder->decode(ascii)) != QLatin1String(ascii))
            throw refuse();
    }

    QString Decode(QByteArrayView bytes) const
    {
        if (FDecoder)
            return FDecoder->decode(bytes);
        // Undeclared or UTF-8: UTF-8, each byte that is no part of it as Windows-1252, as files
        // made on Windows are (or the lines of them pasted into a UTF-8 file).
        return FWindows1252 ? DecodeWindows1252(bytes) : DecodeText(bytes);
    }
    // Whether ASCII bytes stand for the same characters (UTF-8, Windows-1252); a charset of the
    // system's might not read them so.
    bool AsciiIsAscii() const { return !FDecoder; }

private:
    bool FWindows1252 = false;
    mutable std::optional<QStringDecoder> FDecoder;
};

// The file's bytes as far as they have been read and not yet dropped. Tags and the text between
// them are looked for in the bytes (every byte that matters is ASCII, in every charset a bookmark
// file is written in), and only titles and the tags of bookmarks are decoded.
class TByteWindow
{
public:
    TByteWindow(int fd, TBookmarkWriter &out) : FFd(fd), FOut(out), FDecoding(fd)
    {
        if (::lseek(fd, 0, SEEK_SET) != 0)
            throw EBookmarkFileError(qt_error_string(errno));
    }

    QByteArray Bytes;

    QString Decode(qsizetype from, qsizetype to) const
    {
        return FDecoding.Decode(QByteArrayView(Bytes).sliced(from, to - from));
    }
    bool AsciiIsAscii() const { return FDecoding.AsciiIsAscii(); }

    // Reads the next piece; false at the end of the file.
    bool More()
    {
        FOut.CheckStop();
        const qsizetype had = Bytes.size();
        Bytes.resize(had + ChunkSize);
        const qsizetype n = ReadBookmarkBytes(FFd, Bytes.data() + had, ChunkSize);
        Bytes.resize(had + n);
        if (FAtStart && Bytes.size() >= 3) {
            FAtStart = false;
            if (Bytes.startsWith("\xEF\xBB\xBF"))
                Bytes.remove(0, 3);
        }
        return n > 0;
    }

    // Finds c at or after from, reading on as needed; -1 when the file ends first.
    qsizetype Find(char c, qsizetype from)
    {
        for (qsizetype searchFrom = from;;) {
            const qsizetype at = Bytes.indexOf(c, searchFrom);
            if (at >= 0)
                return at;
            searchFrom = Bytes.size();
            if (!More())
                return -1;
        }
    }
    // Whether the "<" at open begins a tag: a letter, "/", "!" or "?" follows it.
    bool TagBeginsAt(qsizetype open)
    {
        while (Bytes.size() <= open + 1)
            if (!More())
                return false;
        const char c = Bytes[open + 1];
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!' || c == '?';
    }

    // Whether the bytes at at begin with text, reading on as needed.
    bool StartsAt(qsizetype at, QByteArrayView text)
    {
        while (Bytes.size() < at + text.size())
            if (!More())
                return false;
        return QByteArrayView(Bytes).sliced(at, text.size()) == text;
    }

    // The ">" that ends the tag whose "<" is at open, reading on as needed; -1 when the file ends
    // first. By HTML's tokenizer: a ">" within a quoted attribute value ends nothing (a
    // bookmarklet's "if(1>0)"), a comment ends at "-->", "<!" and "<?" at the first ">".
    qsizetype FindTagEnd(qsizetype open)
    {
        if (StartsAt(open, "<!--")) {
            const qsizetype end = Find("-->", open + 2); // "<!-->" ends at once
            return end < 0 ? -1 : end + 2;
        }
        if (StartsAt(open, "<!") || StartsAt(open, "<?"))
            return Find('>', open + 1);
        enum
        {
            TagName,
            Name,      // an attribute's name
            AfterName, // blanks after it
            BeforeValue,
            Unquoted,
            Quoted,
            Between, // before the next attribute
        } state = TagName;
        char quote = 0;
        for (qsizetype i = open + 1;; ++i) {
            if (i >= Bytes.size() && !More())
                return -1;
            const char c = Bytes[i];
            if (c == '>' && state != Quoted)
                return i;
            const bool blank = IsHtmlSpace(static_cast<unsigned char>(c));
            switch (state) {
            case TagName:
                if (blank || c == '/')
                    state = Between;
                break;
            case Name:
                state = blank ? AfterName : c == '/' ? Between : c == '=' ? BeforeValue : Name;
                break;
            case AfterName:
                state = blank ? AfterName : c == '/' ? Between : c == '=' ? BeforeValue : Name;
                break;
            case BeforeValue:
                if (c == '"' || c == '\'') {
                    quote = c;
                    state = Quoted;
                } else if (!blank) {
                    state = Unquoted;
                }
                break;
            case Unquoted:
                if (blank)
                    state = Between;
                break;
            case Quoted:
                if (c == quote)
                    state = Between;
                break;
            case Between:
                if (!blank && c != '/')
                    state = Name;
                break;
            }
        }
    }

    // Finds needle (ASCII) at or after from, reading on as needed; -1 when the file ends first.
    qsizetype Find(QByteArrayView needle, qsizetype from, bool anyCase = false)
    {
        qsizetype searchFrom = from;
        for (;;) {
            const qsizetype at =
                anyCase ? FindAnyCase(needle, searchFrom) : Bytes.indexOf(needle, searchFrom);
            if (at >= 0)
                return at;
            // Only what is read next, with the end of what was searched, can hold it now.
            searchFrom = std::max(from, Bytes.size() - needle.size() + 1);
            if (!More())
                return -1;
        }
    }

    // Drops the bytes before at, which have been dealt with, once that is worth the move: what is
    // held stays within twice a piece and what one tag or title needs, however the file is laid
    // out.
    qsizetype Drop(qsizetype at)
    {
        if (at < ChunkSize || at < Bytes.size() / 2)
            return at;
        Bytes.remove(0, at);
        return 0;
    }

private:
    qsizetype FindAnyCase(QByteArrayView needle, qsizetype from) const
    {
        for (qsizetype at = Bytes.indexOf(needle.front(), from);
             at >= 0 && at + needle.size() <= Bytes.size(); at = Bytes.indexOf(needle.front(), at + 1))
            if (qstrnicmp(Bytes.constData() + at, needle.data(), needle.size()) == 0)
                return at;
        return -1;
    }

    int FFd;
    TBookmarkWriter &FOut;
    TDecoding FDecoding;
    bool FAtStart = true;
};

// Skips blanks, and the <p> that exporters write after list tags, from i; the index behind them.
qsizetype SkipBlanksAndParagraphs(QByteArrayView text, qsizetype i)
{
    for (;;) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (text.sliced(i).startsWith("<p>"))
            i += 3;
        else
            return i;
    }
}

// Whether the tag named at text[i] ("<" included) is name, followed by a blank or ">".
bool TagAt(QByteArrayView text, qsizetype i, QByteArrayView name)
{
    return text.sliced(i).startsWith(name) && i + name.size() < text.size() &&
           (IsBlank(text[i + name.size()]) || text[i + name.size()] == '>');
}

} // namespace

bool IsNetscapeBookmarkFile(QByteArrayView head)
{
    const QByteArray lower = head.first(std::min(head.size(), HeadSize)).toByteArray().toLower();
    if (lower.contains("<!doctype netscape-bookmark-file-1"))
        return true;
    // Without the DOCTYPE: HTML whose first list holds a bookmark or a folder, as a bookmark file
    // lays them out.
    qsizetype start = lower.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (start < lower.size() && IsBlank(lower[start]))
        ++start;
    if (start >= lower.size() || lower[start] != '<')
        return false;
    qsizetype list = lower.indexOf("<dl");
    while (list >= 0 && !TagAt(lower, list, "<dl"))
        list = lower.indexOf("<dl", list + 1);
    if (list < 0)
        return false;
    qsizetype i = lower.indexOf('>', list);
    if (i < 0)
        return false;
    i = SkipBlanksAndParagraphs(lower, i + 1);
    if (!TagAt(lower, i, "<dt"))
        return false;
    i = lower.indexOf('>', i);
    if (i < 0)
        return false;
    i = SkipBlanksAndParagraphs(lower, i + 1);
    if (TagAt(lower, i, "<h3"))
        return true;
    if (!TagAt(lower, i, "<a"))
        return false;
    const qsizetype end = lower.indexOf('>', i);
    const QByteArrayView tag = QByteArrayView(lower).sliced(i, (end < 0 ? lower.size() : end) - i);
    for (qsizetype href = tag.indexOf("href"); href >= 0; href = tag.indexOf("href", href + 1))
        if (IsBlank(tag[href - 1]))
            return true;
    return false;
}

namespace {

// A time a bookmark file gives (ADD_DATE, LAST_MODIFIED): seconds since 1970 as browsers write
// it; some tools write milliseconds or microseconds, told apart by their size. 0 or none: no time.
qint64 FileTime(const QString &value)
{
    bool ok = false;
    const qint64 number = value.trimmed().toLongLong(&ok);
    if (!ok || number <= 0)
        return NoTime;
    if (number < 100'000'000'000LL) // seconds, up to the year 5138
        return number * 1000;
    if (number < 100'000'000'000'000LL) // milliseconds
        return number;
    return number / 1000; // microseconds
}

// What a bookmark's or folder's tag says of it beside its title and address.
TItemDetails Details(const TTagAttributes &tag)
{
    TItemDetails details;
    details.Added = FileTime(tag.AddDate);
    details.Modified = FileTime(tag.LastModified);
    details.Text(TStepText::Tags) = tag.Tags;
    details.Text(TStepText::Keyword) = tag.ShortcutUrl;
    details.Toolbar = tag.PersonalToolbarFolder.compare(u"true", Qt::CaseInsensitive) == 0;
    // Bookmark services write PRIVATE="1" (and "0" for a public one).
    const QString isPrivate = tag.Private.trimmed();
    if (!isPrivate.isEmpty() && isPrivate != u"0" && isPrivate.compare(u"false", Qt::CaseInsensitive) != 0)
        details.Text(TStepText::Private) = QStringLiteral("true");
    details.Text(TStepText::Attributes) = tag.Others;
    return details;
}

} // namespace

namespace {

// The tags a bookmark file is read by; every other is passed over.
enum class TTag : unsigned char
{
    Other,
    A,
    H1,
    H3,
    Title,
    Dl,
    EndDl,
    Dt,
    Dd,
    Hr,
};

// The tag a name names (ASCII, in any case).
TTag TagOf(QByteArrayView name)
{
    static const struct
    {
        const char *Name;
        TTag Tag;
    } known[] = {{"a", TTag::A},         {"h1", TTag::H1}, {"h3", TTag::H3},
                 {"title", TTag::Title}, {"dl", TTag::Dl}, {"/dl", TTag::EndDl},
                 {"dt", TTag::Dt},       {"dd", TTag::Dd}, {"hr", TTag::Hr}};
    for (const auto &tag : known)
        if (qsizetype(std::strlen(tag.Name)) == name.size() &&
            qstrnicmp(name.data(), tag.Name, name.size()) == 0)
            return tag.Tag;
    return TTag::Other;
}

// A description runs up to the next item or list; links and other markup in it are part of it,
// the item before it its owner.
bool EndsDescription(TTag tag)
{
    return tag == TTag::Dt || tag == TTag::Dl || tag == TTag::EndDl || tag == TTag::H3 || tag == TTag::Dd ||
           tag == TTag::Hr;
}

// Reads a Netscape bookmark file tag by tag, handing its folders and bookmarks to the writer. A
// folder's <H3> waits for its <DL>, a bookmark's <A> for the <DD> that may follow it: a
// description comes after its item.
class TNetscapeReader
{
public:
    TNetscapeReader(int fd, TBookmarkWriter &out) : FIn(fd, out), FOut(out), FDetails(out.DetailsWanted()) {}
    void Read();

private:
    struct TTagAt
    {
        TTag Tag = TTag::Other;
        qsizetype NameEnd = 0; // where its name ends, its attributes begin
        qsizetype Close = 0;   // its ">"
    };
    struct TPendingFolder
    {
        bool Pending = false;
        QString Title;
        TItemDetails Details;
    };
    struct TPendingBookmark
    {
        bool Pending = false;
        QString Title;
        QString Url;
        QString Icon;
        TItemDetails Details;
    };

    // The next tag from FAt on, FAt then behind it; false at the end of the file.
    bool NextTag(TTagAt &tag);
    // The tag whose "<" is at open, and where its name ends.
    TTag TagAt(qsizetype open, qsizetype close, qsizetype &nameEnd) const;
    // The text up to the closing tag of an element whose content is its title.
    QString Content(const char *closing);
    // A <DD>'s text, up to its end whatever it holds, given to the item it follows.
    void ReadDescription();
    void Take(const TTagAt &tag);
    void PendFolder(const TTagAt &tag);
    void PendBookmark(const TTagAt &tag);
    void BeginList();
    void EndList();
    void FlushFolder();
    void FlushBookmark();

    TByteWindow FIn;
    const QByteArray &FBytes = FIn.Bytes;
    TBookmarkWriter &FOut;
    const bool FDetails;
    qsizetype FAt = 0;
    std::vector<bool> FLists; // per open <DL>: whether it holds a folder's items
    TPendingFolder FFolder;
    TPendingBookmark FBookmark;
    bool FHaveH1 = false;
    bool FListSeen = false;
    bool FInDescription = false; // within a <DD> whose text is not kept
};

void TNetscapeReader::FlushFolder()
{
    if (FFolder.Pending) { // a folder without a list of its own: an empty one
        FOut.BeginFolder(FFolder.Title, FFolder.Details);
        FOut.EndFolder();
        FFolder.Pending = false;
    }
}

void TNetscapeReader::FlushBookmark()
{
    if (FBookmark.Pending) {
        FOut.AddBookmark(FBookmark.Title, FBookmark.Url, FBookmark.Icon, FBookmark.Details);
        FBookmark.Pending = false;
    }
}

TTag TNetscapeReader::TagAt(qsizetype open, qsizetype close, qsizetype &nameEnd) const
{
    nameEnd = open + 1;
    for (; nameEnd < close; ++nameEnd) {
        const auto c = static_cast<unsigned char>(FBytes[nameEnd]);
        if (!(std::isalnum(c) || c >= 0x80 || c == '/' || c == '!'))
            break;
    }
    return TagOf(QByteArrayView(FBytes).sliced(open + 1, nameEnd - open - 1));
}

bool TNetscapeReader::NextTag(TTagAt &tag)
{
    for (;;) {
        FAt = FIn.Drop(FAt);
        // Text outside tags says nothing: what holds no "<" is dropped as it is read.
        qsizetype open;
        while ((open = FBytes.indexOf('<', FAt)) < 0) {
            FAt = FIn.Drop(FBytes.size());
            if (!FIn.More())
                return false;
        }
        // A "<" that no letter, "/", "!" or "?" follows is text ("a <3 b").
        if (!FIn.TagBeginsAt(open)) {
            FAt = open + 1;
            continue;
        }
        tag.Close = FIn.FindTagEnd(open);
        if (tag.Close < 0)
            throw EBookmarkFileError(Pulmek::tr("it ends inside a tag"));
        tag.Tag = TagAt(open, tag.Close, tag.NameEnd);
        FAt = tag.Close + 1;
        return true;
    }
}

QString TNetscapeReader::Content(const char *closing)
{
    const qsizetype end = FIn.Find(closing, FAt, true);
    if (end < 0)
        throw EBookmarkFileError(Pulmek::tr("it ends before %1").arg(QLatin1String(closing)));
    QString title = DecodeHtmlEntities(FIn.Decode(FAt, end));
    FAt = end + qsizetype(std::strlen(closing));
    return title;
}

void TNetscapeReader::ReadDescription()
{
    const qsizetype start = FAt;
    qsizetype end = -1;
    for (qsizetype at = FAt; end < 0;) {
        const qsizetype next = FIn.Find('<', at);
        if (next < 0) {
            end = FBytes.size();
            break;
        }
        if (!FIn.TagBeginsAt(next)) {
            at = next + 1;
            continue;
        }
        const qsizetype nextClose = FIn.FindTagEnd(next);
        if (nextClose < 0) {
            end = FBytes.size();
            break;
        }
        qsizetype ignored;
        if (EndsDescription(TagAt(next, nextClose, ignored)))
            end = next;
        else
            at = nextClose + 1;
    }
    const QString note = DecodeHtmlEntities(FIn.Decode(start, end)).trimmed();
    if (FBookmark.Pending)
        FBookmark.Details.Text(TStepText::Note) = note;
    else if (FFolder.Pending)
        FFolder.Details.Text(TStepText::Note) = note;
    FAt = end;
}

void TNetscapeReader::PendFolder(const TTagAt &tag)
{
    FlushFolder();
    TTagAttributes attributes;
    if (FDetails)
        attributes.Read(QStringView(FIn.Decode(tag.NameEnd, tag.Close)), false, true);
    FFolder.Details = FDetails ? Details(attributes) : TItemDetails();
    FFolder.Title = Content("</H3>");
    FFolder.Pending = true;
}

void TNetscapeReader::PendBookmark(const TTagAt &tag)
{
    FlushFolder();
    // A tag of ASCII (most are: addresses, times, an icon's base64) is read from its bytes where
    // every charset reads ASCII as ASCII.
    const QByteArrayView tagBytes = QByteArrayView(FBytes).sliced(tag.NameEnd, tag.Close - tag.NameEnd);
    TTagAttributes attributes;
    if (FIn.AsciiIsAscii() && IsAscii(tagBytes))
        attributes.Read(tagBytes, FOut.IconsWanted(), FDetails);
    else
        attributes.Read(QStringView(FIn.Decode(tag.NameEnd, tag.Close)), FOut.IconsWanted(), FDetails);
    FBookmark.Url = std::move(attributes.Href);
    FBookmark.Icon = std::move(attributes.Icon);
    FBookmark.Details = FDetails ? Details(attributes) : TItemDetails();
    FBookmark.Title = Content("</A>");
    FBookmark.Pending = true;
}

void TNetscapeReader::BeginList()
{
    FListSeen = true;
    FLists.push_back(FFolder.Pending);
    if (FFolder.Pending)
        FOut.BeginFolder(FFolder.Title, FFolder.Details);
    FFolder.Pending = false;
}

void TNetscapeReader::EndList()
{
    FlushFolder();
    if (FLists.empty())
        throw EBookmarkFileError(Pulmek::tr("a list is closed that was never opened"));
    if (FLists.back())
        FOut.EndFolder();
    FLists.pop_back();
}

void TNetscapeReader::Take(const TTagAt &tag)
{
    if (FInDescription && !EndsDescription(tag.Tag))
        return; // passed over, as it is read
    FInDescription = false;
    if (tag.Tag == TTag::Dd) {
        // Its text is kept where details are wanted, else passed over.
        if (FDetails)
            ReadDescription();
        else
            FInDescription = true;
        return;
    }
    FlushBookmark();
    switch (tag.Tag) {
    case TTag::H1:
        // The file's own title, which the page's top folder takes.
        FOut.SetBaseTitle(Content("</H1>"));
        FHaveH1 = true;
        break;
    case TTag::Title: {
        const QString title = Content("</TITLE>");
        if (!FHaveH1)
            FOut.SetBaseTitle(title);
        break;
    }
    case TTag::H3:
        PendFolder(tag);
        break;
    case TTag::Dl:
        BeginList();
        break;
    case TTag::EndDl:
        EndList();
        break;
    case TTag::A:
        PendBookmark(tag);
        break;
    case TTag::Other:
    case TTag::Dt:
    case TTag::Dd:
    case TTag::Hr:
        break;
    }
}

void TNetscapeReader::Read()
{
    for (TTagAt tag; NextTag(tag);)
        Take(tag);
    FlushBookmark();
    FlushFolder();
    // A file with no list at all was cut in its head: an export always has its list, empty or not.
    if (!FLists.empty() || !FListSeen)
        throw EBookmarkFileError(Pulmek::tr("it ends before its lists are closed; it may be cut short"));
}

} // namespace

void ReadNetscapeBookmarks(int fd, TBookmarkWriter &out)
{
    TNetscapeReader(fd, out).Read();
}
