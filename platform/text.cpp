#include "platform/text.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
// 0x80..0x9F; the five codes Windows leaves unassigned map to the C1 control of the same value.
const char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

bool TUtf8Validator::Feed(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const auto *end = p + bytes.size();
    while (FValid && p < end) {
        if (FPending == 0) {
            // Skip plain ASCII eight bytes at a time.
            while (end - p >= 8) {
                uint64_t word;
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                p += 8;
            }
            if (p == end)
                break;
            const uint8_t c = *p++;
            if (c < 0x80)
                continue;
            FLow = 0x80;
            FHigh = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                FPending = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                FPending = 2;
                if (c == 0xE0)
                    FLow = 0xA0; // no overlong forms
                else if (c == 0xED)
                    FHigh = 0x9F; // no surrogates
            } else if (c >= 0xF0 && c <= 0xF4) {
                FPending = 3;
                if (c == 0xF0)
                    FLow = 0x90;
                else if (c == 0xF4)
                    FHigh = 0x8F; // nothing beyond U+10FFFF
            } else {
                FValid = false;
            }
        } else {
            const uint8_t c = *p++;
            if (c < FLow || c > FHigh) {
                FValid = false;
                break;
            }
            FLow = 0x80;
            FHigh = 0xBF;
            --FPending;
        }
    }
    return FValid;
}

bool IsAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

QString DecodeWindows1252(QByteArrayView bytes)
{
    const char16_t *high = Windows1252High;
    QString result(bytes.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        *out++ = (c >= 0x80 && c < 0xA0) ? QChar(high[c - 0x80]) : QChar(c);
    }
    return result;
}

bool EncodeWindows1252(QStringView text, QByteArray &bytes)
{
    bytes.clear();
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes += char(c);
            continue;
        }
        const auto *end = std::end(Windows1252High);
        const auto *at = std::find(std::begin(Windows1252High), end, c);
        if (at == end)
            return false;
        bytes += char(0x80 + (at - std::begin(Windows1252High)));
    }
    return true;
}

QString DecodeUtf7(QStringView text)
{
    const auto base64 = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            return u - 'A';
        if (u >= 'a' && u <= 'z')
            return u - 'a' + 26;
        if (u >= '0' && u <= '9')
            return u - '0' + 52;
        if (u == '+')
            return 62;
        if (u == '/')
            return 63;
        return -1;
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i++];
        if (c.unicode() >= 0x80)
            return QString(); // UTF-7 is seven-bit text
        if (c != u'+') {
            out += c;
            continue;
        }
        if (i < text.size() && text[i] == u'-') {
            out += u'+';
            ++i;
            continue;
        }
        // A shifted run: six bits a character, sixteen bits a UTF-16 unit.
        quint32 bits = 0;
        int count = 0;
        int digits = 0;
        for (; i < text.size(); ++i) {
            const int value = base64(text[i]);
            if (value < 0)
                break;
            ++digits;
            bits = (bits << 6) | quint32(value);
            count += 6;
            if (count >= 16) {
                count -= 16;
                out += QChar(char16_t((bits >> count) & 0xFFFF));
            }
        }
        // What is left over is padding: fewer than six bits, all zero. An empty run is no UTF-7.
        if (digits == 0 || count >= 6 || (bits & ((1u << count) - 1)) != 0)
            return QString();
        if (i < text.size() && text[i] == u'-')
            ++i;
    }
    // A unit of a surrogate pair without its partner is no text.
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            return QString();
    }
    if (out.isNull())
        out = u""_qs;
    return out;
}

QString DecodePath(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return DecodeUtf8(bytes);
    QString path;
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = bytes.indexOf('/', start);
        const qsizetype end = slash < 0 ? bytes.size() : slash;
        path += DecodeFileName(bytes.sliced(start, end - start));
        if (slash < 0)
            return path;
        path += PathSeparator;
        start = slash + 1;
    }
}

QString DecodeUtf8(QByteArrayView bytes)
{
    // QString::fromUtf8 drops a byte-order mark at the start; here it is a character of the text.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder(bytes);
    }
    return QString::fromUtf8(bytes);
}

QString DecodeAs(QByteArrayView bytes, bool utf8)
{
    return utf8 ? DecodeUtf8(bytes) : DecodeWindows1252(bytes);
}

QString DecodeText(QByteArrayView bytes)
{
    return DecodeAs(bytes, bytes.isValidUtf8());
}

QStringList SplitTemplateText(const QString &text)
{
    QStringList lines;
    qsizetype start = text.startsWith(QChar::ByteOrderMark) ? 1 : 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\n' && text.at(end) != u'\r')
            ++end;
        lines.append(text.mid(start, end - start));
        start = end + 1;
        if (end + 1 < text.size() && text.at(end) == u'\r' && text.at(end + 1) == u'\n')
            ++start;
    }
    return lines;
}
