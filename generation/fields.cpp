#include "generation/fields.h"

#include <QDateTime>
#include <QUrl>
#include <optional>

#include "generation/textops.h"
#include "platform/error.h"
#include "platform/language.h"
#include "sources/walkstep.h"

namespace {

bool IsFieldNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || c == u'_';
}

const TFieldInfo *FindField(QStringView name, TTemplate which)
{
    for (const TFieldInfo &info : Fields)
        if ((info.KnownIn & TemplateBit(which)) && name == QLatin1String(info.Name))
            return &info;
    return nullptr;
}

const TFilterInfo *FindFilter(QStringView name)
{
    for (const TFilterInfo &info : Filters)
        if (name == QLatin1String(info.Name))
            return &info;
    return nullptr;
}

QString PercentEncoded(char16_t c)
{
    return QString::fromLatin1(QString(QChar(c)).toUtf8().toPercentEncoding());
}

// A ${...} as written: its name and its filters, each with the text after its colon; nullopt for
// text not of this form. at is where "${" stands; end receives where the "}" stands.
struct TFieldText
{
    QString Name;
    QStringList Filters;
    QStringList Arguments;
    std::vector<bool> HasArgument;
};

std::optional<TFieldText> ReadFieldText(const QString &line, qsizetype at, qsizetype &end)
{
    // ${name|filter|filter:text}: small letters and underscores, bars between; a filter's text after a colon
    // runs to the next bar or brace. Anything else is not this form.
    TFieldText read;
    QString *part = &read.Name;
    qsizetype i = at + 2;
    for (; i < line.size() && line[i] != u'}'; ++i) {
        if (line[i] == u'|') {
            read.Filters.append(QString());
            read.Arguments.append(QString());
            read.HasArgument.push_back(false);
            part = &read.Filters.last();
        } else if (line[i] == u':' && !read.Filters.isEmpty() && !read.HasArgument.back()) {
            read.HasArgument.back() = true;
            for (++i; i < line.size() && line[i] != u'|' && line[i] != u'}'; ++i)
                read.Arguments.last() += line[i];
            --i;
        } else if (IsFieldNameChar(line[i]) && !(read.HasArgument.size() && read.HasArgument.back())) {
            *part += line[i];
        } else {
            return std::nullopt;
        }
    }
    if (i >= line.size() || read.Name.isEmpty() || read.Filters.contains(QString()))
        return std::nullopt;
    end = i;
    return read;
}

} // namespace

std::vector<TFieldUse> FieldUses(TTemplate which, const QStringList &lines)
{
    std::vector<TFieldUse> uses;
    for (qsizetype lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        const QString &line = lines.at(lineIndex);
        for (qsizetype at = line.indexOf(QLatin1String("${")); at >= 0;
             at = line.indexOf(QLatin1String("${"), at + 1)) {
            qsizetype end = 0;
            const std::optional<TFieldText> read = ReadFieldText(line, at, end);
            if (!read)
                continue;
            const TFieldInfo *field = FindField(read->Name, which);
            if (!field)
                continue; // not a field of this template: stays as written
            TFieldUse use{line.mid(at, end + 1 - at), field->Id, {}, {}};
            const auto where = [&] {
                return Pulmek::tr("in %1 (%2, line %3)")
                    .arg(use.Text, TemplateCaption(which))
                    .arg(lineIndex + 1);
            };
            const qsizetype count = read->Filters.size();
            for (qsizetype f = 0; f < count; ++f) {
                const QString &name = read->Filters.at(f);
                const TFilterInfo *filter = FindFilter(name);
                if (!filter)
                    throw EPulmekError(Pulmek::tr("unknown filter |%1 %2").arg(name, where()));
                if (filter->Argument != read->HasArgument[size_t(f)])
                    throw EPulmekError(
                        (filter->Argument ? Pulmek::tr("filter |%1 takes a text after a colon (|%1:TEXT) %2")
                                          : Pulmek::tr("filter |%1 takes no text after a colon %2"))
                            .arg(name, where()));
                if (filter->Id == TFilter::Netscape && (!field->Netscape || count != 1))
                    throw EPulmekError(Pulmek::tr("filter |%1 does not fit %2 %3")
                                           .arg(name,
                                                field->Netscape ? Pulmek::tr("other filters")
                                                                : Pulmek::tr("the field %1").arg(read->Name),
                                                where()));
                if ((filter->Id == TFilter::Attr || filter->Id == TFilter::JsonArray) && f != count - 1)
                    throw EPulmekError(
                        Pulmek::tr("filter |%1 does not fit the filters behind it %2").arg(name, where()));
                if (filter->ForTime && (!field->Time || f != 0))
                    throw EPulmekError(Pulmek::tr("filter |%1 does not fit %2 %3")
                                           .arg(name,
                                                field->Time ? Pulmek::tr("a time made text already")
                                                            : Pulmek::tr("the field %1").arg(read->Name),
                                                where()));
                use.Filters.push_back(filter->Id);
                use.Arguments.push_back(read->Arguments.at(f));
            }
            if (std::none_of(uses.begin(), uses.end(),
                             [&use](const TFieldUse &u) { return u.Text == use.Text; }))
                uses.push_back(std::move(use));
        }
    }
    return uses;
}

namespace {

// Whether two names are one edit apart: a letter added, left out or changed, or two letters
// side by side swapped.
bool OneEditApart(QStringView a, QStringView b)
{
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1)
        return false;
    qsizetype i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    if (a.size() != b.size())
        return a.sliced(i) == b.sliced(i + 1);
    if (i == a.size())
        return true;
    const bool swapped =
        i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.sliced(i + 2) == b.sliced(i + 2);
    return swapped || a.sliced(i + 1) == b.sliced(i + 1);
}

// The field a name that is none was meant to be, in the template given; null where none is near.
const TFieldInfo *MeantField(const QString &name, TTemplate which)
{
    const QString folded = name.simplified().remove(u' ').toLower();
    for (const TFieldInfo &info : Fields)
        if ((info.KnownIn & TemplateBit(which)) && folded == QLatin1String(info.Name))
            return &info;
    if (folded.size() < 3)
        return nullptr; // too short to be told from other words
    for (const TFieldInfo &info : Fields)
        if ((info.KnownIn & TemplateBit(which)) && OneEditApart(folded, QString::fromLatin1(info.Name)))
            return &info;
    return nullptr;
}

} // namespace

QStringList FieldNameWarnings(TTemplate which, const QStringList &lines)
{
    QStringList warnings;
    QStringList seen;
    for (qsizetype lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        const QString &line = lines.at(lineIndex);
        for (qsizetype at = line.indexOf(QLatin1String("${")); at >= 0;
             at = line.indexOf(QLatin1String("${"), at + 1)) {
            const qsizetype close = line.indexOf(u'}', at + 2);
            if (close < 0)
                break;
            qsizetype end = 0;
            if (const std::optional<TFieldText> read = ReadFieldText(line, at, end);
                read && FindField(read->Name, which))
                continue; // a field
            const QString text = line.mid(at, close + 1 - at);
            // The name is what comes before a bar or the brace; a name with a dot or other marks in
            // it is a script's, and stays alone.
            const QString name = text.mid(2, text.size() - 3).section(u'|', 0, 0);
            if (seen.contains(text) || name.isEmpty() || std::any_of(name.begin(), name.end(), [](QChar c) {
                    return !c.isLetter() && c != u' ' && c != u'_';
                }))
                continue;
            seen.append(text);
            if (const TFieldInfo *meant = MeantField(name, which))
                warnings.append(Pulmek::tr("%1 (%2, line %3) is no field; ${%4} is meant?")
                                    .arg(text, TemplateCaption(which))
                                    .arg(lineIndex + 1)
                                    .arg(QLatin1String(meant->Name)));
        }
    }
    return warnings;
}

QStringList FieldNames(TTemplate which)
{
    QStringList names;
    for (const TFieldInfo &info : Fields)
        if (info.KnownIn & TemplateBit(which))
            names.append(QStringLiteral("${%1}").arg(QLatin1String(info.Name)));
    return names;
}

QStringList FilterNames()
{
    QStringList names;
    for (const TFilterInfo &info : Filters)
        names.append(u'|' + QLatin1String(info.Name));
    return names;
}

QStringList FieldUseTexts(const std::vector<TFieldUse> &uses)
{
    QStringList texts;
    for (const TFieldUse &use : uses)
        texts.append(use.Text);
    return texts;
}

namespace {

// A Netscape bookmark file's attribute (or tag) of a field, as the file keeps it.
QString NetscapeValue(const TFieldInfo &field, const QString &text, qint64 time)
{
    if (field.Id == TField::Level)
        return text == u"1" ? QStringLiteral("1") : QStringLiteral("3");
    const QString value = field.Time ? UnixTime(time) : text;
    if (value.isEmpty())
        return value;
    const QLatin1String netscape(field.Netscape);
    if (netscape == QLatin1String("*"))
        return u' ' + value; // written as they were read
    if (netscape == QLatin1String("PRIVATE"))
        return QStringLiteral(" PRIVATE=\"1\"");
    if (netscape.startsWith(u'<'))
        return netscape + EscapeHtml(value);
    return QStringLiteral(" %1=\"%2\"").arg(netscape, EscapeHtml(value));
}

// A time field's value as its first filter makes it text; first: the filters that are done.
QString TimeValue(const TFieldUse &use, qint64 time, size_t &first)
{
    // ISO 8601 unless the first filter says otherwise; a first filter that makes no time text is
    // left to the filters after.
    first = 1;
    switch (use.Filters.empty() ? TFilter::Iso : use.Filters.front()) {
    case TFilter::Unix:
        return UnixTime(time);
    case TFilter::DateTime:
        return SpreadsheetTime(time);
    case TFilter::Iso:
        return IsoTime(time);
    default:
        first = 0;
        return IsoTime(time);
    }
}

// The text as many times as a count says, at most as often as a folder can be deep.
QString Repeated(const QString &count, const QString &text)
{
    bool ok = false;
    const int times = count.trimmed().toInt(&ok);
    return ok && times > 0 ? text.repeated(std::min(times, MaxFolderDepth + 1)) : QString();
}

} // namespace

QString FieldValue(const TFieldUse &use, const QString &text, qint64 time, bool base)
{
    const TFieldInfo &field = Fields[size_t(use.Field)];
    if (use.Filters.size() == 1 && use.Filters.front() == TFilter::Netscape)
        return NetscapeValue(field, text, time);
    size_t first = 0;
    QString value = field.Time ? TimeValue(use, time, first) : text;
    for (size_t i = first; i < use.Filters.size(); ++i) {
        const QString &argument = use.Arguments[i];
        switch (use.Filters[i]) {
        case TFilter::Html:
            value = EscapeHtml(value);
            break;
        case TFilter::Xml:
            value = FilterXml(value);
            break;
        case TFilter::Md:
            value = FilterMarkdown(value);
            break;
        case TFilter::MdUrl:
            value = FilterMarkdownUrl(value);
            break;
        case TFilter::Json:
            value = FilterJson(value);
            break;
        case TFilter::Csv:
            value = FilterCsv(value);
            break;
        case TFilter::Tsv:
            value = FilterTsv(value);
            break;
        case TFilter::Url:
            value = FilterUrl(value);
            break;
        case TFilter::Repeat:
            value = Repeated(value, argument);
            break;
        case TFilter::If:
            value = value.isEmpty() ? QString() : argument;
            break;
        case TFilter::IfNot:
            value = value.isEmpty() ? argument : QString();
            break;
        case TFilter::NotBase:
            if (base)
                value.clear();
            break;
        case TFilter::Attr:
            // Always last.
            return value.isEmpty()
                       ? value
                       : QStringLiteral(" %1=\"%2\"").arg(QLatin1String(field.Name), FilterXml(value));
        case TFilter::JsonArray:
            // Always last.
            return FilterJsonArray(value);
        case TFilter::Iso:
        case TFilter::Unix:
        case TFilter::DateTime:
        case TFilter::Netscape:
            break; // only first (or alone): done above
        }
    }
    return value;
}

QString FilterXml(QStringView text)
{
    // Line breaks and tabs as references too: an attribute's value would have them as blanks.
    QString out = EscapeHtml(text.toString())
                      .replace(u'\t', QLatin1String("&#9;"))
                      .replace(u'\n', QLatin1String("&#10;"))
                      .replace(u'\r', QLatin1String("&#13;"));
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (u < 0x20 || u == 0xFFFE || u == 0xFFFF || QChar::isSurrogate(u))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

namespace {

// Whether a character of a text put into Markdown begins something at the text's start only: a
// heading, a quote, a list item, an example list (pandoc).
bool FormsAtStart(char16_t c)
{
    return c == u'#' || c == u'>' || c == u'+' || c == u'-' || c == u'(';
}

// Whether c (at i) ends a list item's number or letter at the text's start: "1." "2)" "a." "iv)".
bool EndsListMarker(QStringView text, qsizetype start, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if ((c != u'.' && c != u')') || i == start || i - start > 9)
        return false;
    for (qsizetype j = start; j < i; ++j)
        if (text[j].unicode() > 0x7F || !text[j].isLetterOrNumber())
            return false;
    return i + 1 == text.size() || text[i + 1] == u' ' || text[i + 1] == u'\t';
}

// Whether the "#" at i may close a heading the text stands in: only "#" and blanks follow it.
bool ClosesHeading(QStringView text, qsizetype i)
{
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] != u'#' && text[j] != u' ' && text[j] != u'\t')
            return false;
    return true;
}

} // namespace

QString FilterMarkdown(QStringView text)
{
    // What forms something in one of the common Markdown readers (CommonMark and GitHub's,
    // Python-Markdown, pandoc) is escaped, and nothing else: Python-Markdown shows the backslash of
    // an escape it does not know. Where its escapes reach (\ ` * _ { } [ ] ( ) > # + - . !) a
    // backslash; elsewhere a character reference, which every reader decodes: < and & (markup and
    // references), ~ (strikethrough, pandoc's subscript), | (a table's cell), $ (pandoc's maths),
    // ^ (pandoc's superscript), @ (pandoc's citation). What forms a block only at a line's start (a heading,
    // a quote, a list item's marker or number) is escaped at the text's start, a heading's closing "#" at its
    // end. A line break would end the line the template put the value in. Blanks it begins with
    // are written as character references, which count for no indentation: at the start of a line
    // four would begin a code block.
    QString out;
    out.reserve(text.size() + 8);
    qsizetype start = 0;
    while (start < text.size() && (text[start] == u' ' || text[start] == u'\t'))
        out += text[start++] == u' ' ? QLatin1String("&#32;") : QLatin1String("&#9;");
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
            out += u' ';
            continue;
        case u'\\':
        case u'`':
        case u'*':
        case u'_':
        case u'[':
        case u']':
        case u'{':
            out += u'\\';
            out += c;
            continue;
        case u'<':
            out += QLatin1String("&lt;");
            continue;
        case u'&':
            out += QLatin1String("&amp;");
            continue;
        case u'~':
        case u'|':
        case u'$':
        case u'^':
        case u'@':
            out += QStringLiteral("&#%1;").arg(int(c.unicode()));
            continue;
        default:
            break;
        }
        if ((i == start && FormsAtStart(c.unicode())) || (c == u'#' && ClosesHeading(text, i)) ||
            EndsListMarker(text, start, i))
            out += u'\\';
        out += c;
    }
    return out;
}

QString FilterMarkdownUrl(QStringView text)
{
    // A link destination ends at a blank and counts its parentheses; < > begin and end its other
    // form, and Python-Markdown takes a quoted part at its end for a title even without a blank
    // before it; a backquote would begin code for Python-Markdown and pandoc's tables. Those, control
    // characters, the backslash (which would escape what follows it) and
    // "|" (which ends a table's cell wherever it stands) are percent-encoded, as Markdown readers
    // write a backslash in a link anyway and URLs may not hold "|" unencoded; & is written as a
    // character reference, which every reader decodes there (CommonMark would take "&amp;" for
    // "&", and some readers decode a reference behind a backslash all the same).
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7F || u == u'(' || u == u')' || u == u'<' || u == u'>' || u == u'\\' ||
            u == u'|' || u == u'"' || u == u'\'' || u == u'`')
            out += PercentEncoded(u);
        else if (u == u'&')
            out += QLatin1String("&amp;");
        else
            out += c;
    }
    return out;
}

QString FilterJson(QStringView text)
{
    // The contents of a string; < > & and the two line separators written as escapes too, so
    // that the JSON can stand inside HTML or JavaScript as well.
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        default:
            if (u < 0x20 || u == u'<' || u == u'>' || u == u'&' || u == 0x2028 || u == 0x2029)
                out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString FilterCsv(QStringView text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text.toString();
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    return out + u'"';
}

bool IsTsvBreak(QChar c)
{
    // What ends a field or a line for the readers of such files: a tab, and each character that a
    // line-based reader (Python's splitlines, a spreadsheet) takes for a line break.
    switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QString FilterTsv(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out)
        if (IsTsvBreak(c))
            c = u' ';
    return out;
}

QString FilterUrl(QStringView text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString IsoTime(qint64 time)
{
    if (time == NoTime)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(time, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString SpreadsheetTime(qint64 time)
{
    if (time == NoTime)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(time, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString FilterJsonArray(QStringView text)
{
    QString out = QStringLiteral("[");
    for (QStringView item : text.split(u',')) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        if (out.size() > 1)
            out += u',';
        out += u'"' + FilterJson(item) + u'"';
    }
    return out + u']';
}

QString UnixTime(qint64 time)
{
    if (time == NoTime)
        return QString();
    return QString::number(time >= 0 ? time / 1000 : -((-time + 999) / 1000));
}
