#include "sources/htmlentities.h"

#include <algorithm>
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

// A numeric reference at text[at] ("&#..."): appends its character and returns its length, or 0
// when no digit follows.
qsizetype Numeric(QStringView text, qsizetype at, QString &out)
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
        out += DecodeWindows1252(QByteArrayView(QByteArray(1, char(code))));
    else if (QChar::requiresSurrogates(code)) {
        out += QChar(QChar::highSurrogate(code));
        out += QChar(QChar::lowSurrogate(code));
    } else
        out += QChar(char16_t(code)); // U+FEFF too, which QString::fromUcs4 would take for a mark
    return i - at;
}

// A named reference at text[at]: appends its value and returns its length, or 0.
qsizetype Named(QStringView text, qsizetype at, bool attribute, QString &out)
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

} // namespace

QString DecodeHtmlEntities(QStringView text, bool attribute)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    while (amp >= 0) {
        out += text.sliced(done, amp - done);
        const qsizetype length = amp + 1 < text.size() && text[amp + 1] == u'#'
                                     ? Numeric(text, amp, out)
                                     : Named(text, amp, attribute, out);
        if (length == 0)
            out += u'&';
        done = amp + std::max<qsizetype>(length, 1);
        amp = text.indexOf(u'&', done);
    }
    out += text.sliced(done);
    return out;
}
