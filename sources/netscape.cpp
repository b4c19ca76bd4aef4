// The Netscape bookmark file: <DL> lists whose <DT> items are folders (<H3>title</H3> followed by
// their own <DL>) and bookmarks (<A HREF="url">title</A>). Read by a small tag scanner of its own,
// without recursion, since the format is not well-formed HTML: <DT> and <p> are never closed.

#include <QHash>

#include "platform/text.h"
#include "sources/bookmarkfile.h"

namespace {

// HTML's character references in text and attribute values: named ones a bookmark file uses, and
// numeric ones.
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
        const qsizetype semicolon = text.indexOf(u';', i + 1);
        if (semicolon < 0 || semicolon - i > 12) {
            out += text[i++];
            continue;
        }
        const QStringView name = text.sliced(i + 1, semicolon - i - 1);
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
            i = semicolon + 1;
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

} // namespace

void ReadNetscapeBookmarks(QByteArray bytes, TStepBuilder &steps)
{
    const QString text = DecodeText(bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3)
                                                                     : QByteArrayView(bytes));
    bytes = QByteArray(); // the text is held decoded
    const QStringView all(text);
    // Per open <DL>: whether it holds a folder's items (false: the top list, or a stray one).
    std::vector<bool> lists;
    QString pendingFolder; // an <H3> title waiting for its <DL>
    bool pending = false;
    const auto flushPending = [&] {
        if (pending) { // a folder without a list of its own: an empty one
            steps.BeginFolder(pendingFolder);
            steps.EndFolder();
            pending = false;
        }
    };
    qsizetype i = 0;
    while (true) {
        const qsizetype open = all.indexOf(u'<', i);
        if (open < 0)
            break;
        const qsizetype close = all.indexOf(u'>', open + 1);
        if (close < 0)
            throw TBookmarkFileError{QStringLiteral("it ends inside a tag")};
        const QStringView tag = all.sliced(open + 1, close - open - 1);
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() &&
               (tag[nameEnd].isLetterOrNumber() || tag[nameEnd] == u'/' || tag[nameEnd] == u'!'))
            ++nameEnd;
        const QString name = tag.first(nameEnd).toString().toLower();
        i = close + 1;
        // The text up to the closing tag of an element whose content is its title.
        const auto content = [&](QStringView closing) {
            qsizetype end = all.indexOf(closing, i, Qt::CaseInsensitive);
            if (end < 0)
                throw TBookmarkFileError{QStringLiteral("it ends before %1").arg(closing)};
            const QString title = DecodeEntities(all.sliced(i, end - i));
            i = end + closing.size();
            return title;
        };
        if (name == u"h3") {
            flushPending();
            pendingFolder = content(u"</H3>");
            pending = true;
        } else if (name == u"dl") {
            lists.push_back(pending);
            if (pending)
                steps.BeginFolder(pendingFolder);
            pending = false;
        } else if (name == u"/dl") {
            flushPending();
            if (lists.empty())
                throw TBookmarkFileError{QStringLiteral("a list is closed that was never opened")};
            if (lists.back())
                steps.EndFolder();
            lists.pop_back();
        } else if (name == u"a") {
            flushPending();
            const QString href = Attribute(tag, u"HREF");
            steps.AddBookmark(content(u"</A>"), href);
        }
    }
    flushPending();
    if (!lists.empty())
        throw TBookmarkFileError{QStringLiteral("it ends before its lists are closed; it may be cut short")};
}
