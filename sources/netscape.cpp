// The Netscape bookmark file: <DL> lists whose <DT> items are folders (<H3>title</H3> followed by
// their own <DL>) and bookmarks (<A HREF="url">title</A>). Read by a small tag scanner of its own,
// without recursion, since the format is not well-formed HTML: <DT> and <p> are never closed. The
// file is read in pieces; only what is being looked at (one tag, one title) is held.

#include <QHash>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/text.h"
#include "sources/bookmarkwriter.h"

namespace {

constexpr qsizetype ChunkSize = 64 * 1024;

// The longest character reference looked for: "&#x10FFFF;" and the names below fit.
constexpr qsizetype MaxReferenceLength = 12;

// HTML's character references in text and attribute values: named ones a bookmark file uses, and
// numeric ones. Looks at most MaxReferenceLength characters ahead of each "&".
QString DecodeEntities(QStringView text)
{
    static const QHash<QString, QString> named = {
        {"amp", "&"},       {"lt", "<"},         {"gt", ">"},
        {"quot", "\""},     {"apos", "'"},       {"nbsp", u"\u00A0"_qs},
        {"auml", u"ä"_qs},  {"ouml", u"ö"_qs},   {"uuml", u"ü"_qs},
        {"Auml", u"Ä"_qs},  {"Ouml", u"Ö"_qs},   {"Uuml", u"Ü"_qs},
        {"szlig", u"ß"_qs}, {"eacute", u"é"_qs}, {"egrave", u"è"_qs},
        {"copy", u"©"_qs},  {"reg", u"®"_qs},    {"hellip", u"…"_qs},
        {"ndash", u"–"_qs}, {"mdash", u"—"_qs},
    };
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != u'&') {
            out += text[i++];
            continue;
        }
        const QStringView ahead = text.sliced(i + 1, std::min(MaxReferenceLength, text.size() - i - 1));
        const qsizetype semicolon = ahead.indexOf(u';');
        if (semicolon < 0) {
            out += text[i++];
            continue;
        }
        const QStringView name = ahead.first(semicolon);
        bool done = false;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X')
                                  ? name.sliced(2).toUInt(&ok, 16)
                                  : name.sliced(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
                done = true;
            }
        } else if (const auto it = named.constFind(name.toString()); it != named.constEnd()) {
            out += *it;
            done = true;
        }
        if (done)
            i += semicolon + 2;
        else
            out += text[i++];
    }
    return out;
}

QString Present(QString value)
{
    return value.isNull() ? QString(u""_qs) : value;
}

// The value of an attribute in a tag's text (between the name and ">"), quoted or not; null when
// the tag has none.
QString Attribute(QStringView tag, QStringView name)
{
    for (qsizetype at = tag.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = tag.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        qsizetype i = at + name.size();
        if (at > 0 && !tag[at - 1].isSpace())
            continue;
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        if (i >= tag.size() || tag[i] != u'=')
            continue;
        ++i;
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
            const QChar quote = tag[i];
            const qsizetype end = tag.indexOf(quote, i + 1);
            return Present(DecodeEntities(tag.sliced(i + 1, (end < 0 ? tag.size() : end) - i - 1)));
        }
        qsizetype end = i;
        while (end < tag.size() && !tag[end].isSpace() && tag[end] != u'>')
            ++end;
        return Present(DecodeEntities(tag.sliced(i, end - i)));
    }
    return QString();
}

// Whether the whole file is valid UTF-8 (otherwise it is read as Windows-1252, as files made on
// Windows are); reads it once and goes back to its start.
bool WholeFileIsUtf8(int fd)
{
    TUtf8Validator validator;
    char buffer[ChunkSize];
    for (;;) {
        const qsizetype n = ReadBookmarkBytes(fd, buffer, sizeof buffer);
        if (n == 0 || !validator.Feed(QByteArrayView(buffer, n)))
            break;
    }
    if (::lseek(fd, 0, SEEK_SET) != 0)
        throw EBookmarkFileError(qt_error_string(errno));
    return validator.Finish();
}

// The file's bytes as far as they have been read and not yet dropped. Tags and the text between
// them are looked for in the bytes (every byte that matters is ASCII), and only titles and the
// tags of bookmarks are decoded.
class TByteWindow
{
public:
    TByteWindow(int fd, TBookmarkWriter &out) : FFd(fd), FOut(out), FUtf8(WholeFileIsUtf8(fd)) {}

    QByteArray Bytes;

    QString Decode(qsizetype from, qsizetype to) const
    {
        return DecodeAs(QByteArrayView(Bytes).sliced(from, to - from), FUtf8);
    }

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

    // Drops the bytes before at, which have been dealt with, once that is worth the move.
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
    bool FUtf8;
    bool FAtStart = true;
};

} // namespace

void ReadNetscapeBookmarks(int fd, TBookmarkWriter &out)
{
    TByteWindow in(fd, out);
    const QByteArray &bytes = in.Bytes;
    // Per open <DL>: whether it holds a folder's items (false: the top list, or a stray one).
    std::vector<bool> lists;
    QString pendingFolder; // an <H3> title waiting for its <DL>
    bool pending = false;
    bool haveH1 = false;
    const auto flushPending = [&] {
        if (pending) { // a folder without a list of its own: an empty one
            out.BeginFolder(pendingFolder);
            out.EndFolder();
            pending = false;
        }
    };
    qsizetype i = 0;
    while (true) {
        // Text outside tags says nothing: what holds no "<" is dropped as it is read.
        qsizetype open;
        while ((open = bytes.indexOf('<', i)) < 0) {
            i = in.Drop(bytes.size());
            if (!in.More())
                break;
        }
        if (open < 0)
            break;
        const qsizetype close = in.Find(">", open + 1);
        if (close < 0)
            throw EBookmarkFileError(QStringLiteral("it ends inside a tag"));
        qsizetype nameEnd = open + 1;
        for (; nameEnd < close; ++nameEnd) {
            const auto c = static_cast<unsigned char>(bytes[nameEnd]);
            if (!(std::isalnum(c) || c >= 0x80 || c == '/' || c == '!'))
                break;
        }
        const QByteArray name = bytes.sliced(open + 1, nameEnd - open - 1).toLower();
        i = close + 1;
        // The text up to the closing tag of an element whose content is its title.
        const auto content = [&](const char *closing) {
            const qsizetype end = in.Find(closing, i, true);
            if (end < 0)
                throw EBookmarkFileError(QStringLiteral("it ends before %1").arg(QLatin1String(closing)));
            const QString title = DecodeEntities(in.Decode(i, end));
            i = end + qsizetype(std::strlen(closing));
            return title;
        };
        if (name == "h1") {
            // The file's own title, which the page's top folder takes.
            out.SetBaseTitle(content("</H1>"));
            haveH1 = true;
        } else if (name == "title") {
            const QString title = content("</TITLE>");
            if (!haveH1)
                out.SetBaseTitle(title);
        } else if (name == "h3") {
            flushPending();
            pendingFolder = content("</H3>");
            pending = true;
        } else if (name == "dl") {
            lists.push_back(pending);
            if (pending)
                out.BeginFolder(pendingFolder);
            pending = false;
        } else if (name == "/dl") {
            flushPending();
            if (lists.empty())
                throw EBookmarkFileError(QStringLiteral("a list is closed that was never opened"));
            if (lists.back())
                out.EndFolder();
            lists.pop_back();
        } else if (name == "a") {
            flushPending();
            const QString tag = in.Decode(nameEnd, close);
            const QString href = Attribute(tag, u"HREF");
            out.AddBookmark(content("</A>"), href, out.IconsWanted() ? Attribute(tag, u"ICON") : QString());
        }
    }
    flushPending();
    if (!lists.empty())
        throw EBookmarkFileError(QStringLiteral("it ends before its lists are closed; it may be cut short"));
}
