#include "generation/textops.h"

#include <QStringEncoder>
#include <algorithm>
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

void TUrlDataTemplate::Use(const QStringList &lines, const QStringList &moreTokens)
{
    // The same lists share their data with those kept (a change would have copied them): only
    // other lists are compared.
    const auto same = [](const QStringList &a, const QStringList &b) {
        return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
    };
    if (FHave && same(lines, FSource) && same(moreTokens, FMoreTokens))
        return;
    FHave = true;
    FSource = lines;
    FMoreTokens = moreTokens;
    const std::array<QString, PlaceholderCount> &fixed = PlaceholderTokens();
    QStringList tokens(fixed.begin(), fixed.end());
    tokens += moreTokens;
    for (size_t i = 0; i < PlaceholderCount; ++i)
        FHas[i] = std::any_of(lines.begin(), lines.end(),
                              [&fixed, i](const QString &line) { return line.contains(fixed[i]); });
    // Values kept from the last template stand for tokens that may be others now.
    const size_t count = size_t(tokens.size());
    FUsed.assign(count, false);
    FPreset.resize(count, false);
    FCached.assign(count, false);
    FLastValues.assign(count, QString());
    FValues.resize(count);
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
                if (QStringView(line).sliced(at).startsWith(tokens.at(i)))
                    found = int(i);
            FSplit = found >= 0;
            if (!FSplit)
                break;
            parts.push_back({QStringView(line).sliced(start, at - start).toUtf8(), found});
            FUsed[size_t(found)] = true;
            at += tokens.at(found).size();
            start = at;
        }
        parts.push_back({QStringView(line).sliced(start).toUtf8(), -1});
        FParts.push_back(std::move(parts));
    }
}

// The UTF-8 of text into out, in out's own block where it can; false when text holds a "$".
// Plain ASCII, the common case, is copied byte for byte without a scan of its own.
static bool ToUtf8WithoutDollar(const QString &text, QByteArray &out)
{
    const auto *source = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    out.resize(size);
    char *target = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = source[i];
        if (c == u'$')
            return false;
        if (c >= 0x80) {
            if (text.indexOf(u'$', i) >= 0)
                return false;
            // The rest converted behind the ASCII copied, in out's block when it has room.
            QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
            out.resize(i + encoder.requiredSpace(size - i));
            out.truncate(encoder.appendToBuffer(out.data() + i, QStringView(text).sliced(i)) -
                         out.constData());
            return true;
        }
        target[i] = char(c);
    }
    return true;
}

bool TUrlDataTemplate::Prepare(std::span<const QString *const> values)
{
    bool prepared = FSplit;
    for (size_t i = 0; i < FPreset.size(); ++i) {
        // A preset value is for this block alone, whether or not it is expanded here.
        const bool preset = FPreset[i];
        FPreset[i] = false;
        if (!prepared || i >= FUsed.size() || !FUsed[i] || preset || i >= values.size())
            continue;
        // The same string as last time (a folder's path, the date): its UTF-8 is at hand.
        const QString &value = *values[i];
        if (FCached[i] && value.constData() == FLastValues[i].constData() &&
            value.size() == FLastValues[i].size())
            continue;
        if (!ToUtf8WithoutDollar(value, FValues[i])) {
            // FValues[i] holds part of a conversion now.
            FCached[i] = false;
            FLastValues[i] = QString();
            FValues[i].clear();
            prepared = false;
            continue;
        }
        FLastValues[i] = value;
        FCached[i] = true;
    }
    return prepared;
}
