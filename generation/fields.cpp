#include "generation/fields.h"

#include <QDateTime>
#include <QUrl>

#include "generation/textops.h"
#include "platform/error.h"
#include "platform/language.h"
#include "sources/walkstep.h"

namespace {

bool IsFieldNameChar(QChar c)
{
    return c >= u'a' && c <= u'z';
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

bool IsAsciiPunctuation(char16_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

QString PercentEncoded(char16_t c)
{
    return QString::fromLatin1(QString(QChar(c)).toUtf8().toPercentEncoding());
}

} // namespace

std::vector<TFieldUse> FieldUses(TTemplate which, const QStringList &lines)
{
    std::vector<TFieldUse> uses;
    for (qsizetype lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        const QString &line = lines.at(lineIndex);
        for (qsizetype at = line.indexOf(QLatin1String("${")); at >= 0;
             at = line.indexOf(QLatin1String("${"), at + 1)) {
            // ${name|filter|filter}: small letters, bars between; anything else is not this form.
            qsizetype i = at + 2;
            QStringList parts{QString()};
            for (; i < line.size() && line[i] != u'}'; ++i) {
                if (line[i] == u'|')
                    parts.append(QString());
                else if (IsFieldNameChar(line[i]))
                    parts.last() += line[i];
                else
                    break;
            }
            if (i >= line.size() || line[i] != u'}' || parts.contains(QString()))
                continue;
            const TFieldInfo *field = FindField(parts.first(), which);
            if (!field)
                continue; // not a field of this template: stays as written
            TFieldUse use{line.mid(at, i + 1 - at), field->Id, {}};
            const auto where = [&] {
                return Pulmek::tr("in %1 (%2, line %3)")
                    .arg(use.Text, TemplateCaption(which))
                    .arg(lineIndex + 1);
            };
            for (qsizetype f = 1; f < parts.size(); ++f) {
                const TFilterInfo *filter = FindFilter(parts.at(f));
                if (!filter)
                    throw EPulmekError(Pulmek::tr("unknown filter |%1 %2").arg(parts.at(f), where()));
                if (filter->Id == TFilter::Netscape && (!field->Netscape || parts.size() != 2))
                    throw EPulmekError(Pulmek::tr("filter |%1 does not fit %2 %3")
                                           .arg(parts.at(f),
                                                field->Netscape
                                                    ? Pulmek::tr("other filters")
                                                    : Pulmek::tr("the field %1").arg(parts.first()),
                                                where()));
                if ((filter->Id == TFilter::Attr || filter->Id == TFilter::JsonArray) &&
                    f != parts.size() - 1)
                    throw EPulmekError(Pulmek::tr("filter |%1 does not fit the filters behind it %2")
                                           .arg(parts.at(f), where()));
                if (filter->ForTime && (!field->Time || f != 1))
                    throw EPulmekError(Pulmek::tr("filter |%1 does not fit %2 %3")
                                           .arg(parts.at(f),
                                                field->Time ? Pulmek::tr("a time made text already")
                                                            : Pulmek::tr("the field %1").arg(parts.first()),
                                                where()));
                use.Filters.push_back(filter->Id);
            }
            if (std::none_of(uses.begin(), uses.end(),
                             [&use](const TFieldUse &u) { return u.Text == use.Text; }))
                uses.push_back(std::move(use));
        }
    }
    return uses;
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

QString FieldValue(const TFieldUse &use, const QString &text, qint64 time)
{
    const TFieldInfo &field = Fields[size_t(use.Field)];
    const bool isTime = field.Time;
    QString value;
    size_t first = 0;
    if (use.Filters.size() == 1 && use.Filters.front() == TFilter::Netscape) {
        if (use.Field == TField::Level)
            return text == u"1" ? QStringLiteral("1") : QStringLiteral("3");
        value = isTime ? UnixTime(time) : text;
        if (value.isEmpty())
            return value;
        if (field.Netscape[0] == '<')
            return QLatin1String(field.Netscape) + EscapeHtml(value);
        return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(field.Netscape), EscapeHtml(value));
    }
    if (isTime) {
        if (!use.Filters.empty() && use.Filters.front() == TFilter::Unix) {
            value = UnixTime(time);
            first = 1;
        } else if (!use.Filters.empty() && use.Filters.front() == TFilter::DateTime) {
            value = SpreadsheetTime(time);
            first = 1;
        } else {
            value = IsoTime(time);
            first = !use.Filters.empty() && use.Filters.front() == TFilter::Iso ? 1 : 0;
        }
    } else {
        value = text;
    }
    for (size_t i = first; i < use.Filters.size(); ++i) {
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

QString FilterMarkdown(QStringView text)
{
    // Every ASCII punctuation may be backslash-escaped in CommonMark, and then stands for itself:
    // no emphasis, link, code, raw HTML, entity or block marker can form. A line break would end
    // the line the template put the value in. Blanks it begins with are written as character
    // references, which count for no indentation: at the start of a line four would begin a code
    // block.
    QString out;
    out.reserve(text.size() + 8);
    bool leading = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        leading = leading && (u == u' ' || u == u'\t');
        if (leading)
            out += u == u' ' ? QLatin1String("&#32;") : QLatin1String("&#9;");
        else if (u == u'\n' || u == u'\r')
            out += u' ';
        else {
            if (IsAsciiPunctuation(u))
                out += u'\\';
            out += c;
        }
    }
    return out;
}

QString FilterMarkdownUrl(QStringView text)
{
    // A link destination ends at a blank and counts its parentheses; < > begin and end its other
    // form. Those, control characters, the backslash (which would escape what follows it) and "|"
    // (which ends a table's cell wherever it stands) are percent-encoded, as Markdown readers
    // write a backslash in a link anyway and URLs may not hold "|" unencoded; & is written as a
    // character reference, which every reader decodes there (CommonMark would take "&amp;" for
    // "&", and some readers decode a reference behind a backslash all the same).
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7F || u == u'(' || u == u')' || u == u'<' || u == u'>' || u == u'\\' ||
            u == u'|')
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
