#include "sources/htmlentities.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/text.h"

namespace {

struct TEntity
{
    const char *Name;
    char16_t Value[2];
    unsigned char Length;
};

constexpr TEntity Entities[] = {
#include "sources/htmlentities.inc"
};

// The longest name of the list, its semicolon included.
constexpr qsizetype LongestName = 32;

const TEntity *FindEntity(std::string_view name)
{
    const auto *at =
        std::lower_bound(std::begin(Entities), std::end(Entities), name,
                         [](const TEntity &entity, std::string_view n) { return entity.Name < n; });
    return at != std::end(Entities) && at->Name == name ? at : nullptr;
}

bool IsAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

int DigitValue(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// What a reference stands for: one or two UTF-16 units.
struct TDecoded
{
    char16_t Units[2];
    qsizetype Length = 0;
    TDecoded &operator+=(QChar c)
    {
        Units[Length++] = c.unicode();
        return *this;
    }
    TDecoded &operator+=(QStringView text)
    {
        for (const QChar c : text)
            *this += c;
        return *this;
    }
};

// A numeric reference at text[at] ("&#..."): gives its character and returns its length, or 0
// when no digit follows.
qsizetype Numeric(QStringView text, qsizetype at, TDecoded &out)
{
    qsizetype i = at + 2;
    const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    const qsizetype digits = i;
    char32_t code = 0;
    for (int digit; i < text.size() && (digit = DigitValue(text[i], hex)) >= 0; ++i)
        code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(digit), 0x110000); // stays past the last
    if (i == digits)
        return 0;
    if (i < text.size() && text[i] == u';')
        ++i;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        out += QChar(QChar::ReplacementCharacter);
    else if (code >= 0x80 && code <= 0x9F)
        out += DecodeWindows1252(QByteArrayView(QByteArray(1, char(code)))).at(0);
    else if (QChar::requiresSurrogates(code)) {
        out += QChar(QChar::highSurrogate(code));
        out += QChar(QChar::lowSurrogate(code));
    } else
        out += QChar(char16_t(code)); // U+FEFF too, which QString::fromUcs4 would take for a mark
    return i - at;
}

// A named reference at text[at]: gives its value and returns its length, or 0.
qsizetype Named(QStringView text, qsizetype at, bool attribute, TDecoded &out)
{
    char name[LongestName + 1];
    qsizetype length = 0;
    for (qsizetype i = at + 1; i < text.size() && length < LongestName && IsAsciiAlnum(text[i]); ++i)
        name[length++] = char(text[i].unicode());
    if (length == 0)
        return 0;
    const qsizetype after = at + 1 + length;
    if (after < text.size() && text[after] == u';' && length < LongestName) {
        name[length] = ';';
        if (const TEntity *entity = FindEntity(std::string_view(name, size_t(length) + 1))) {
            out += QStringView(entity->Value, entity->Length);
            return length + 2;
        }
    }
    // The legacy names, the longest that matches; in an attribute value not where a letter, digit
    // or "=" follows it (a query such as "?a=1&copy=2" keeps its text).
    for (qsizetype n = length; n >= 2; --n) {
        const TEntity *entity = FindEntity(std::string_view(name, size_t(n)));
        if (!entity)
            continue;
        const qsizetype end = at + 1 + n;
        if (attribute && end < text.size() && (IsAsciiAlnum(text[end]) || text[end] == u'='))
            return 0;
        out += QStringView(entity->Value, entity->Length);
        return n + 1;
    }
    return 0;
}

// Decodes text[from..] into out from at on, where at <= from: a reference is never shorter than
// what it stands for, so out may be the text's own memory. Returns the end of what was written.
qsizetype Decode(QStringView text, qsizetype from, bool attribute, char16_t *out, qsizetype at)
{
    // What lies between references moves down, overlapping itself where it is moved in place.
    const auto move = [&](qsizetype begin, qsizetype end) {
        const char16_t *source = text.utf16() + begin;
        if (out + at != source)
            std::memmove(out + at, source, size_t(end - begin) * sizeof(char16_t));
        at += end - begin;
    };
    qsizetype done = from;
    for (qsizetype amp = text.indexOf(u'&', from); amp >= 0; amp = text.indexOf(u'&', done)) {
        move(done, amp);
        TDecoded decoded;
        const qsizetype length = amp + 1 < text.size() && text[amp + 1] == u'#'
                                     ? Numeric(text, amp, decoded)
                                     : Named(text, amp, attribute, decoded);
        if (length == 0)
            decoded += QChar(u'&');
        std::copy_n(decoded.Units, decoded.Length, out + at);
        at += decoded.Length;
        done = amp + std::max<qsizetype>(length, 1);
    }
    move(done, text.size());
    return at;
}

} // namespace

QString DecodeHtmlEntities(QStringView text, bool attribute)
{
    const qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString out(text.size(), Qt::Uninitialized);
    std::copy_n(text.data(), amp, out.data());
    out.truncate(Decode(text, amp, attribute, reinterpret_cast<char16_t *>(out.data()), amp));
    return out;
}

QString DecodeHtmlEntities(QString &&text, bool attribute)
{
    const qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return std::move(text);
    // In the string's own memory: a description of 100 MB is not held twice.
    char16_t *data = reinterpret_cast<char16_t *>(text.data());
    text.truncate(Decode(QStringView(data, text.size()), amp, attribute, data, amp));
    return std::move(text);
}
