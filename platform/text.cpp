/*
 * Turns bytes into QString and back for UTF-8, Windows-1252 and UTF-7. Where the encoding of the
 * input is not known, strict UTF-8 is tried first and Windows-1252 is the fallback, chosen for a
 * file name as a whole, for a path by component and for a text byte by byte. That fallback takes
 * any byte, so those decoders do not fail, while the UTF-7 decoder and the Windows-1252 encoder
 * refuse what they cannot convert. Only the validator keeps state from one call to the next.
 */
#include "platform/text.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <iterator>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// 0x80..0x9F; the five codes Windows leaves unassigned map to the C1 control of the same value.
const char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

// Checks a text that may come in blocks: FPending counts the continuation bytes still owed, and
// FLow and FHigh bound the next one, so a sequence may be split between two calls. True means no
// error so far; a sequence cut off at the end of the block also gives true and leaves FPending
// above 0. Once false, the result stays false.
bool TUtf8Validator::Feed(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const auto *end = p + bytes.size();
    while (FValid && p < end) {
        if (FPending == 0) {
            // Skip plain ASCII eight bytes at a time.
            while (end - p >= 8) {
                uint64_t word;
                // Copied because p need not be aligned for a 64-bit read. The mask tests the top
                // bit of all eight bytes, so their order in the word does not matter.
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
            // C0 and C1 could only begin overlong forms, so they fall through to the last branch,
            // as does a continuation byte with no lead.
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
            // Only the second byte of a sequence can have a narrowed range; later ones take the
            // full 80 to BF. For E0 80 80, FLow is A0 when the first 80 comes, and it is refused.
            FLow = 0x80;
            FHigh = 0xBF;
            --FPending;
        }
    }
    return FValid;
}

bool IsAscii(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    // Eight bytes at a time.
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

// Each byte gives exactly one character, so the size is known beforehand and no input is refused.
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

// Stops with false at the first character that has no code, leaving in bytes what was converted
// before it. U+0081 is in the table and passes, while U+0080 is not and is refused.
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
        // The position in the table is the code's distance from 0x80: U+20AC stands at 0 and gives
        // 0x80, U+0178 at 31 gives 0x9F.
        bytes += char(0x80 + (at - std::begin(Windows1252High)));
    }
    return true;
}

// A null result means the text is not valid UTF-7; an empty text gives an empty string that is not
// null.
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
        // Counts the low bits of bits not yet put out, at most 20 at a time; older ones may be
        // shifted out, as they are already used. For "+AGE-" the digits 0, 6 and 4 make 18 bits:
        // the upper 16 are 0x61, "a", and the two left are zero padding.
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
        // A "-" that ends a run belongs to it and is dropped. Another character that ends it is
        // left for the outer loop to read as itself.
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
    // Keeps an empty text apart from the null string that tells of a failure.
    if (out.isNull())
        out = u""_qs;
    return out;
}

// One name that is not UTF-8 does not change how the others are read: C3 A9 2F E9 gives "é" on
// both sides of the separator. The byte of "/" never occurs inside a multi-byte sequence, so the
// split cuts no character. Empty components stay, each with its separator.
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

// One encoding holds for the whole name: C3 A9 gives "é", but C3 A9 E9 is not valid UTF-8 and
// gives "Ã©é".
QString DecodeFileName(QByteArrayView bytes)
{
    return bytes.isValidUtf8() ? DecodeUtf8(bytes) : DecodeWindows1252(bytes);
}

namespace {

// The length of the valid UTF-8 sequence that begins at p (1 to 4), or 0 where none begins.
int Utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    // Read without a check, so p must stand before end.
    const unsigned c = *p;
    if (c < 0x80)
        return 1;
    // Looks at whether the byte exists before reading it, so a sequence cut short by the end
    // counts as none.
    const auto tail = [&](qsizetype i, unsigned low = 0x80, unsigned high = 0xBF) {
        return end - p > i && p[i] >= low && p[i] <= high;
    };
    if (c >= 0xC2 && c < 0xE0)
        return tail(1) ? 2 : 0;
    if (c >= 0xE0 && c < 0xF0)
        return tail(1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) && tail(2) ? 3 : 0;
    if (c >= 0xF0 && c < 0xF5)
        return tail(1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) && tail(2) && tail(3) ? 4 : 0;
    return 0;
}

} // namespace

// Handles text that mixes both encodings: in C3 A9 E9 20 the first two bytes are UTF-8 for "é", E9
// has no continuation byte after it and is read alone as Windows-1252 "é", and the space begins a
// new run.
QString DecodeText(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return DecodeUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p < end) {
        // The longest run of valid UTF-8 from here, decoded as a whole.
        const unsigned char *run = p;
        for (int length; run < end && (length = Utf8SequenceLength(run, end)) > 0;)
            run += length;
        if (run > p) {
            // A run can begin with a byte-order mark in the middle of the text, and DecodeUtf8
            // keeps it there.
            text += DecodeUtf8(QByteArrayView(p, run - p));
            p = run;
            continue;
        }
        // Takes a single byte and then tries UTF-8 again, so one stray byte does not spoil the
        // valid text behind it.
        const unsigned c = *p++;
        text += QChar(c >= 0x80 && c < 0xA0 ? Windows1252High[c - 0x80] : char16_t(c));
    }
    return text;
}

// LF, CR and CR LF each end a line, and an end after the last line adds no empty one:
// "a\r\n\r\nb\n" gives "a", "" and "b". An empty text gives no lines.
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

// Gives what QString::fromUtf8 gives but writes into the buffer text already has, which spares an
// allocation when one string is filled again and again. That needs a buffer shared with no other
// string and with room for one character per byte.
void AssignUtf8(QString &text, QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    // UTF-8 never takes fewer bytes than UTF-16 takes characters. A byte-order mark at the start
    // (which QString::fromUtf8 drops) and what is no UTF-8 go the way QString::fromUtf8 goes.
    if (!text.isDetached() || text.capacity() < size || bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes);
        return;
    }
    // The byte count is an upper bound: sequences of one, two or three bytes give one unit and
    // those of four give two, so out cannot pass the end. The surplus is cut off at the end.
    text.resize(size);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + size;
    while (p < end) {
#ifdef __SSE2__
        // Sixteen at a time while they are ASCII.
        while (end - p >= 16) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // One bit for the top bit of each byte: any set bit means a byte that is not ASCII,
            // and the code below takes one character before this is tried again.
            if (_mm_movemask_epi8(chars) != 0)
                break;
            // Interleaving with zero bytes widens each ASCII byte to a 16-bit unit, the low eight
            // here and the high eight next.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chars, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8),
                             _mm_unpackhi_epi8(chars, _mm_setzero_si128()));
            p += 16;
            out += 16;
        }
        if (p == end)
            break;
#endif
        const unsigned c = *p;
        if (c < 0x80) {
            *out++ = char16_t(c);
            ++p;
            continue;
        }
        const auto tail = [&](qsizetype i, unsigned low = 0x80, unsigned high = 0xBF) {
            return end - p > i && p[i] >= low && p[i] <= high;
        };
        if (c >= 0xC2 && c < 0xE0 && tail(1)) {
            *out++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c < 0xF0 && tail(1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) &&
                   tail(2)) {
            *out++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else if (c >= 0xF0 && c < 0xF5 && tail(1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) &&
                   tail(2) && tail(3)) {
            // F0 9F 98 80 gives 0x1F000 + 0x600 = U+1F600, stored as the pair D83D DE00.
            const unsigned code =
                ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
            p += 4;
        } else {
            // Begins again from the first byte, dropping what was written, so that bad input gets
            // the same replacement characters as from QString::fromUtf8.
            text = QString::fromUtf8(bytes);
            return;
        }
    }
    text.truncate(out - reinterpret_cast<const char16_t *>(text.constData()));
}
