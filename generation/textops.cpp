#include "generation/textops.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <iterator>

namespace {

// The leftmost occurrence of token at or after from, or -1. Looks for the token's first character
// with the vectorised character search and compares the rest in place: much faster than the
// general substring search for placeholders in short lines.
qsizetype FindToken(QStringView text, QStringView token, qsizetype from)
{
    const QChar first = token.front();
    const qsizetype last = text.size() - token.size();
    while (from <= last) {
        const qsizetype pos = text.indexOf(first, from);
        if (pos < 0 || pos > last)
            return -1;
        if (text.sliced(pos, token.size()) == token)
            return pos;
        from = pos + 1;
    }
    return -1;
}

QString ReplaceAll(QString text, qsizetype pos, const QString &token, const QString &value,
                   qsizetype stepLimit, qsizetype lengthLimit)
{
    if (pos < 0)
        return text;
    // The plain rule (search again from the start) can also go on forever, or for very long, when
    // the value joins with the text around it into new occurrences (token "ab", value "bbaa").
    // Past stepLimit replacements or lengthLimit characters the search goes on behind the inserted
    // value, which always ends.
    bool forward = value.contains(token);
    qsizetype steps = 0;
    while (pos >= 0) {
        text.replace(pos, token.size(), value);
        if (!forward && (++steps >= stepLimit || text.size() > lengthLimit))
            forward = true;
        // Searching from the start finds nothing before pos - token.size() + 1: the text there is
        // unchanged and held no occurrence.
        const qsizetype from = forward ? pos + value.size() : std::max<qsizetype>(0, pos - token.size() + 1);
        pos = FindToken(text, token, from);
    }
    return text;
}

} // namespace

void ReplaceInLines(QStringList &lines, const QString &token, const QString &value)
{
    ReplaceInLines(lines, token, value, ReplaceStepLimit, ReplaceLengthLimit);
}

void ReplaceInLines(QStringList &lines, const QString &token, const QString &value, qsizetype stepLimit,
                    qsizetype lengthLimit)
{
    if (token.isEmpty())
        return;
    for (QString &line : lines) {
        const qsizetype pos = FindToken(line, token, 0);
        if (pos >= 0)
            line = ReplaceAll(line, pos, token, value, stepLimit, lengthLimit);
    }
}

// The text with each character for which entity gives an entity replaced by it. plain tells cheaply
// of most characters that they have none, so that text without any is passed over fast.
template <typename Entity, typename Plain> QString Escape(const QString &text, Entity entity, Plain plain)
{
    const auto *data = reinterpret_cast<const char16_t *>(text.utf16());
    qsizetype first = 0;
    while (first < text.size() && (plain(data[first]) || !entity(data[first])))
        ++first;
    if (first == text.size())
        return text;
    QString result;
    result.reserve(text.size() + 16);
    // The characters between two entities go in together.
    qsizetype run = 0;
    for (qsizetype i = first; i < text.size(); ++i) {
        if (plain(data[i]))
            continue;
        if (const char16_t *e = entity(data[i])) {
            result.append(QStringView(data + run, i - run));
            result.append(QStringView(e));
            run = i + 1;
        }
    }
    result.append(QStringView(data + run, text.size() - run));
    return result;
}

QString EscapeEntities(const QString &text)
{
    const auto entity = [](char16_t c) -> const char16_t * {
        switch (c) {
        case 0x3C:
            return u"&lt;";
        case 0x3E:
            return u"&gt;";
        case 0xDF:
            return u"&szlig;";
        case 0xE4:
            return u"&auml;";
        case 0xF6:
            return u"&ouml;";
        case 0xFC:
            return u"&uuml;";
        case 0xC4:
            return u"&Auml;";
        case 0xD6:
            return u"&Ouml;";
        case 0xDC:
            return u"&Uuml;";
        default:
            return nullptr;
        }
    };
    // Most text holds none of the nine: pass over it with a cheap range test first.
    return Escape(text, entity, [](char16_t c) { return c < 0x3C || (c > 0x3E && c < 0xC4) || c > 0xFC; });
}

QString EscapeHtml(const QString &text)
{
    const auto entity = [](char16_t c) -> const char16_t * {
        switch (c) {
        case u'&':
            return u"&amp;";
        case u'<':
            return u"&lt;";
        case u'>':
            return u"&gt;";
        case u'"':
            return u"&quot;";
        case u'\'':
            return u"&#39;";
        default:
            return nullptr;
        }
    };
    return Escape(text, entity, [](char16_t c) { return c > u'>'; });
}

namespace {

// The entity a character becomes, or null.
const char *EntityOf(char16_t c)
{
    switch (c) {
    case 0x3C:
        return "&lt;";
    case 0x3E:
        return "&gt;";
    case 0xDF:
        return "&szlig;";
    case 0xE4:
        return "&auml;";
    case 0xF6:
        return "&ouml;";
    case 0xFC:
        return "&uuml;";
    case 0xC4:
        return "&Auml;";
    case 0xD6:
        return "&Ouml;";
    case 0xDC:
        return "&Uuml;";
    default:
        return nullptr;
    }
}

const char *HtmlEntityOf(char16_t c)
{
    switch (c) {
    case u'&':
        return "&amp;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    case u'"':
        return "&quot;";
    case u'\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

bool IsSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

} // namespace

void TPaddedBytes::Grow(qsizetype size)
{
    const qsizetype capacity = std::max<qsizetype>({size, 2 * FCapacity, 32});
    std::unique_ptr<char[]> grown(new char[size_t(capacity + Padding)]());
    if (FSize > 0)
        std::copy_n(FData.get(), FSize, grown.get());
    FData = std::move(grown);
    FCapacity = capacity;
}

bool AppendEscapedUtf8(QStringView text, TEscape escape, QByteArray &out)
{
    return WriteEscapedUtf8(text, escape, out, out.size());
}

namespace {

template <typename Bytes> bool WriteEscaped(QStringView text, TEscape escape, Bytes &out, qsizetype at)

{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    // Room for the rest at three bytes a character (the most UTF-8 makes of one), and a margin for
    // a block of eight written whole; grown where an entity takes more.
    constexpr qsizetype Margin = 16;
    out.resize(at + 3 * text.size() + Margin);
    char *w = out.data() + at;
    char *limit = out.data() + out.size();
    const auto entity = [escape](char16_t c) -> const char * {
        return escape == TEscape::Entities ? EntityOf(c)
               : escape == TEscape::Html   ? HtmlEntityOf(c)
                                           : nullptr;
    };
    // The ASCII characters that need more than a copy: "$", and those the escaping makes entities.
    static const std::array<std::array<bool, 128>, 3> specials = [] {
        std::array<std::array<bool, 128>, 3> table{};
        for (const TEscape kind : {TEscape::None, TEscape::Entities, TEscape::Html})
            for (char16_t c = 0; c < 128; ++c)
                table[size_t(kind)][c] = c == u'$' || (kind == TEscape::Entities ? EntityOf(c)
                                                       : kind == TEscape::Html   ? HtmlEntityOf(c)
                                                                                 : nullptr) != nullptr;
        return table;
    }();
    const std::array<bool, 128> &asciiSpecial = specials[size_t(escape)];
    while (p < end) {
#ifdef __SSE2__
        // Eight characters at a time while they are ASCII that needs nothing done.
        const __m128i high = _mm_set1_epi16(qint16(0xFF80)), dollar = _mm_set1_epi16(u'$'),
                      lt = _mm_set1_epi16(u'<'), gt = _mm_set1_epi16(u'>'), amp = _mm_set1_epi16(u'&'),
                      quot = _mm_set1_epi16(u'"'), apos = _mm_set1_epi16(u'\'');
        while (end - p >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            __m128i special =
                _mm_or_si128(_mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128()),
                                           _mm_set1_epi16(-1)),
                             _mm_cmpeq_epi16(units, dollar));
            if (escape != TEscape::None)
                special = _mm_or_si128(special,
                                       _mm_or_si128(_mm_cmpeq_epi16(units, lt), _mm_cmpeq_epi16(units, gt)));
            if (escape == TEscape::Html)
                special = _mm_or_si128(special, _mm_or_si128(_mm_cmpeq_epi16(units, amp),
                                                             _mm_or_si128(_mm_cmpeq_epi16(units, quot),
                                                                          _mm_cmpeq_epi16(units, apos))));
            const unsigned mask = unsigned(_mm_movemask_epi8(special));
            // All eight written; only those before the first special one count.
            _mm_storel_epi64(reinterpret_cast<__m128i *>(w), _mm_packus_epi16(units, units));
            if (mask != 0) {
                const int plain = __builtin_ctz(mask) / 2;
                w += plain;
                p += plain;
                break;
            }
            w += 8;
            p += 8;
        }
        if (p == end)
            break;
#endif
        const char16_t c = *p;
        // ASCII that needs nothing done, one at a time: the tail and what follows a special one.
        if (c < 0x80 && !asciiSpecial[c]) {
            *w++ = char(c);
            ++p;
            continue;
        }
        if (c == u'$')
            return false;
        if (const char *e = entity(c)) {
            const qsizetype length = qsizetype(std::strlen(e));
            if (limit - w < 3 * (end - p) + length + Margin) {
                at = w - out.data();
                out.resize(std::max<qsizetype>(2 * out.size(), at + 3 * (end - p) + length + Margin));
                w = out.data() + at;
                limit = out.data() + out.size();
            }
            w = std::copy_n(e, length, w);
        } else if (c < 0x80) {
            *w++ = char(c);
        } else if (c < 0x800) {
            *w++ = char(0xC0 | (c >> 6));
            *w++ = char(0x80 | (c & 0x3F));
        } else if (!IsSurrogate(c)) {
            *w++ = char(0xE0 | (c >> 12));
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
            *w++ = char(0x80 | (c & 0x3F));
        } else {
            // Pairs (and what is not one) from here on as the rest of a page is made UTF-8.
            const QStringView rest(p, end);
            if (rest.contains(u'$'))
                return false;
            const QString escaped = escape == TEscape::Entities ? EscapeEntities(rest.toString())
                                    : escape == TEscape::Html   ? EscapeHtml(rest.toString())
                                                                : rest.toString();
            const QByteArray utf8 = escaped.toUtf8();
            at = w - out.data();
            out.resize(at + utf8.size());
            std::copy_n(utf8.constData(), utf8.size(), out.data() + at);
            return true;
        }
        ++p;
    }
    out.truncate(w - out.data());
    return true;
}

} // namespace

qsizetype EscapedUtf8Size(QStringView text, TEscape escape)
{
    qsizetype size = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'$' || IsSurrogate(c))
            return -1;
        const char *e = escape == TEscape::Entities ? EntityOf(c)
                        : escape == TEscape::Html   ? HtmlEntityOf(c)
                                                    : nullptr;
        size += e ? qsizetype(std::strlen(e)) : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    return size;
}

char *WriteEscapedUtf8To(char *to, QStringView text, TEscape escape)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (const char *e = escape == TEscape::Entities ? EntityOf(c)
                            : escape == TEscape::Html   ? HtmlEntityOf(c)
                                                        : nullptr) {
            to = std::copy_n(e, std::strlen(e), to);
        } else if (c < 0x80) {
            *to++ = char(c);
        } else if (c < 0x800) {
            *to++ = char(0xC0 | (c >> 6));
            *to++ = char(0x80 | (c & 0x3F));
        } else {
            *to++ = char(0xE0 | (c >> 12));
            *to++ = char(0x80 | ((c >> 6) & 0x3F));
            *to++ = char(0x80 | (c & 0x3F));
        }
    }
    return to;
}

bool WriteEscapedUtf8(QStringView text, TEscape escape, QByteArray &out, qsizetype at)
{
    return WriteEscaped(text, escape, out, at);
}

bool WriteEscapedUtf8(QStringView text, TEscape escape, TPaddedBytes &out, qsizetype at)
{
    return WriteEscaped(text, escape, out, at);
}

QStringList ExpandTemplate(TTemplate which, const QStringList &lines, const TPlaceholderValues &values,
                           const QStringList &moreTokens, std::span<const QString> moreValues)
{
    const TTemplatePlaceholders &of = PlaceholdersOf(which);
    std::vector<QString> first, passes;
    first.reserve(of.First.size() + moreValues.size());
    passes.reserve(of.Passes.size());
    for (TPlaceholder p : of.First)
        first.push_back(values[size_t(p)]);
    first.insert(first.end(), moreValues.begin(), moreValues.end());
    for (TPlaceholder p : of.Passes)
        passes.push_back(values[size_t(p)]);
    if (moreTokens.isEmpty())
        return ExpandTemplate(lines, of.FirstTokens, first, of.PassTokens, passes);
    return ExpandTemplate(lines, of.FirstTokens + moreTokens, first, of.PassTokens, passes);
}

QStringList ExpandTemplate(const QStringList &lines, std::span<const QString> firstTokens,
                           std::span<const QString> firstValues, std::span<const QString> passTokens,
                           std::span<const QString> passValues)
{
    const size_t firstCount = firstTokens.size();
    const size_t passCount = passTokens.size();
    QStringList result;
    result.reserve(lines.size());
    for (const QString &line : lines) {
        // The text around the first placeholders, and what goes between its pieces.
        QStringList pieces;
        QStringList between;
        qsizetype start = 0;
        for (qsizetype at = line.indexOf(u'$'); at >= 0; at = line.indexOf(u'$', at)) {
            size_t found = firstCount;
            for (size_t i = 0; i < firstCount && found == firstCount; ++i)
                if (QStringView(line).sliced(at).startsWith(firstTokens[i]))
                    found = i;
            if (found == firstCount) {
                ++at;
                continue;
            }
            pieces.append(line.mid(start, at - start));
            between.append(firstValues[found]);
            at += firstTokens[found].size();
            start = at;
        }
        pieces.append(start == 0 ? line : line.mid(start));
        for (size_t i = 0; i < passCount; ++i)
            ReplaceInLines(pieces, passTokens[i], passValues[i]);
        QString expanded = pieces.front();
        for (qsizetype i = 0; i < between.size(); ++i) {
            expanded += between.at(i);
            expanded += pieces.at(i + 1);
        }
        result.append(std::move(expanded));
    }
    return result;
}

void TSplitTemplate::Use(TTemplate which, const QStringList &lines, const QStringList &moreTokens)
{
    // The same lists share their data with those kept (a change would have copied them): only
    // other lists are compared.
    const auto same = [](const QStringList &a, const QStringList &b) {
        return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
    };
    if (FHave && which == FWhich && same(lines, FSource) && same(moreTokens, FMoreTokens))
        return;
    FHave = true;
    FWhich = which;
    FSource = lines;
    FMoreTokens = moreTokens;
    // The placeholders the template does not know are no tokens: their "$" is the template's own.
    const std::array<QString, PlaceholderCount> &fixed = PlaceholderTokens();
    QStringList tokens;
    for (size_t i = 0; i < PlaceholderCount; ++i)
        tokens << (Placeholders[i].KnownIn & TemplateBit(which) ? fixed[i] : QString());
    tokens += moreTokens;
    // Values kept from the last template stand for tokens that may be others now; what is given
    // for the next block stays given.
    const size_t count = size_t(tokens.size());
    FUsed.assign(count, 0);
    FUsedTokens.clear();
    FValues.resize(count);
    for (TValue &value : FValues) {
        value.Cached = false;
        value.Last = QString();
    }
    FParts.clear();
    FSplit = true;
    for (const QString &line : lines) {
        // A surrogate pair split between two pieces would not survive the pieces' conversion.
        FSplit = FSplit && line.isValidUtf16();
        std::vector<TPart> parts;
        qsizetype start = 0;
        for (qsizetype at = line.indexOf(u'$'); at >= 0 && FSplit; at = line.indexOf(u'$', at)) {
            int found = -1;
            for (qsizetype i = 0; i < tokens.size() && found < 0; ++i)
                if (!tokens.at(i).isEmpty() && QStringView(line).sliced(at).startsWith(tokens.at(i)))
                    found = int(i);
            FSplit = found >= 0;
            if (!FSplit)
                break;
            parts.push_back({TPaddedBytes(QStringView(line).sliced(start, at - start).toUtf8()), found});
            if (!FUsed[size_t(found)])
                FUsedTokens.push_back(found);
            FUsed[size_t(found)] = 1;
            at += tokens.at(found).size();
            start = at;
        }
        parts.push_back({TPaddedBytes(QStringView(line).sliced(start).toUtf8()), -1});
        FParts.push_back(std::move(parts));
    }
    if (!FSplit) {
        // Nothing is put in by the pieces: no value is needed for them.
        FUsed.assign(count, 0);
        FUsedTokens.clear();
    }
}

TSplitTemplate::TValue *TSplitTemplate::GiveUtf8(size_t token)
{
    if (token >= FValues.size())
        return nullptr;
    TValue &value = FValues[token];
    value.GivenIn = FBlock;
    value.IsLong = false;
    value.Long = {};
    if (value.IsPreset) {
        value.IsPreset = false;
        value.Preset = QByteArray();
    }
    return &value;
}

void TSplitTemplate::SetText(size_t token, QStringView text, TEscape escape)
{
    TValue *given = GiveUtf8(token);
    if (!given)
        return;
    TValue &value = *given;
    if (value.Cached) {
        value.Cached = false;
        value.Last = QString();
    }
    if (text.size() >= SharedTextLength) {
        if (const qsizetype size = EscapedUtf8Size(text, escape); size >= 0) {
            value.IsLong = true;
            value.Long = text;
            value.LongEscape = escape;
            value.LongSize = size;
            value.Dollar = false;
            value.Utf8.resize(0);
            return;
        }
    }
    value.Dollar = !WriteEscapedUtf8(text, escape, value.Utf8, 0);
}

void TSplitTemplate::ConvertLasting(size_t token, const QString &text)
{
    TValue *given = GiveUtf8(token);
    if (!given)
        return;
    TValue &value = *given;
    value.Dollar = !WriteEscapedUtf8(text, TEscape::None, value.Utf8, 0);
    value.Cached = !value.Dollar;
    value.Last = value.Cached ? text : QString();
}

bool TSplitTemplate::Prepare()
{
    bool prepared = FSplit;
    for (const int token : FUsedTokens) {
        TValue &value = FValues[size_t(token)];
        if (value.GivenIn != FBlock) {
            // No value given: the token stands for nothing.
            value.Utf8.resize(0);
            value.IsPreset = false;
            value.IsLong = false;
            value.Long = {};
            value.Preset = QByteArray();
            value.Cached = false;
            value.Last = QString();
        } else if (value.Dollar) {
            prepared = false;
        }
    }
    ++FBlock;
    return prepared;
}
