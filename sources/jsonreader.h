#pragma once

// A reader of JSON text from a file, block by block, that gives what it reads to a handler as
// RapidJSON's SAX reader does (with kParseValidateEncodingFlag): the same calls in the same order,
// Default() for every number, true, false and null. It is several times as fast, since it looks at
// sixteen bytes at a time where a browser's file holds mostly indentation and short strings, and
// hands over a string without copying it where it holds no escape.
//
// It reads only what it can vouch for: JSON that RapidJSON reads the same way. Text it does not
// read (anything that is no JSON, but also a NUL byte, a number with an exponent or of more than 18
// digits, a lone low surrogate escaped) it declines, so that the caller reads the file with
// RapidJSON, which says what is wrong or reads it as it always did.

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/largememory.h"
#include "sources/bookmarkerror.h"

enum class TJsonRead
{
    Done,       // read to the end of the file
    Stopped,    // the handler asked to stop
    Declined,   // text this reader does not vouch for: RapidJSON is to read it
    ReadFailed, // the file could not be read to its end
};

namespace jsonreader {

// Room for the bytes read, kept from one reading of a file to the next so that each reading
// neither takes fresh memory nor clears it.
class TBuffer
{
private:
    friend class TBlocks;
    char *Data() const { return static_cast<char *>(FBlock.Data()); }
    qsizetype Size() const { return qsizetype(FBlock.Size()); }
    // Mapped memory of its own: it grows for a long string without being copied, and the room it
    // took goes back to the system as soon as it is given back (freed memory of a thread's heap
    // would stay the program's).
    TLargeBlock FBlock;
};

// The file's bytes from where its descriptor stands, a block at a time, with what is still being
// read (a string cut by the block's end) moved to the front: a string may be as long as the file.
// Behind the bytes read stand zero bytes, so that sixteen may be looked at anywhere before End.
class TBlocks
{
public:
    TBlocks(int fd, TBuffer &buffer) : FFd(fd), FBuffer(buffer)
    {
        if (FBuffer.Size() < BlockSize + Padding)
            FBuffer.FBlock = TLargeBlock(size_t(BlockSize + Padding));
        std::memset(FBuffer.Data(), 0, Padding);
        FEnd = FBuffer.Data();
    }
    const char *End() const { return FEnd; }
    bool Failed() const { return FFailed; }
    // Reads on behind End, keeping what stands from keep (at or before End), which moves to the
    // front first: keep is moved along. False at the end of the file (or where it could not be
    // read), with nothing moved.
    bool More(const char *&keep)
    {
        if (FAtEnd)
            return false;
        char *data = FBuffer.Data();
        const qsizetype kept = FEnd - keep;
        const qsizetype offset = keep - data;
        // A string longer than half a block makes room for itself; a shorter one leaves room
        // for at least half a block behind it.
        if (kept + BlockSize / 2 + Padding > FBuffer.Size()) {
            FBuffer.FBlock.Grow(size_t(std::max<qsizetype>(2 * kept, kept + BlockSize) + Padding));
            data = FBuffer.Data();
        }
        if (kept > 0 && offset > 0)
            std::memmove(data, data + offset, size_t(kept));
        qsizetype got = 0;
        try {
            got = ReadBookmarkBytes(FFd, data + kept, FBuffer.Size() - Padding - kept);
        } catch (const EBookmarkFileError &) {
            FFailed = true;
        }
        FEnd = data + kept + got;
        std::memset(data + kept + got, 0, Padding);
        keep = data;
        if (got == 0)
            FAtEnd = true;
        return got > 0;
    }

    // Gives back the room a long string took, once it has been read and p stands behind it: what
    // is left to read moves to a block of the usual size. A string of 100 MB costs its memory while
    // it is read, not until the end of the file.
    void Release(const char *&p)
    {
        if (FBuffer.Size() <= 4 * BlockSize + Padding || FEnd - p > BlockSize / 2)
            return;
        const qsizetype rest = FEnd - p;
        TLargeBlock smaller(size_t(BlockSize + Padding));
        char *data = static_cast<char *>(smaller.Data());
        std::memcpy(data, p, size_t(rest));
        std::memset(data + rest, 0, Padding);
        FBuffer.FBlock = std::move(smaller);
        p = data;
        FEnd = data + rest;
    }

    static constexpr qsizetype BlockSize = 256 * 1024;

private:
    static constexpr qsizetype Padding = 64;

    int FFd;
    TBuffer &FBuffer;
    const char *FEnd;
    bool FAtEnd = false;
    bool FFailed = false;
};

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The first byte at or after p that is no blank; End() (a zero byte stands there) when the
// blanks run up to it.
inline const char *SkipBlanks(const char *p)
{
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi8(' '), newline = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r'),
                  tab = _mm_set1_epi8('\t');
    if (!IsBlank(*p))
        return p;
    for (;; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i blanks =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, blank), _mm_cmpeq_epi8(bytes, newline)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, ret), _mm_cmpeq_epi8(bytes, tab)));
        const unsigned others = ~unsigned(_mm_movemask_epi8(blanks)) & 0xFFFFu;
        if (others != 0)
            return p + __builtin_ctz(others);
    }
#else
    while (IsBlank(*p))
        ++p;
    return p;
#endif
}

// The first byte at or after p that ends a run of plain string bytes: a quote, a backslash, a
// control character (the zero at End() among them) or a byte of a character beyond ASCII.
inline const char *SkipPlain(const char *p)
{
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
    for (;; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Bytes from 0x80 on are negative as signed bytes: below 0x20 as well.
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                         _mm_cmplt_epi8(bytes, _mm_add_epi8(control, _mm_set1_epi8(1))));
        const unsigned mask = unsigned(_mm_movemask_epi8(stops));
        if (mask != 0)
            return p + __builtin_ctz(mask);
    }
#else
    for (;; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
            return p;
    }
#endif
}

// The length of the well-formed UTF-8 sequence at p (its first byte 0x80 or more), as RapidJSON
// checks it; 0 where it is none. Bytes beyond the text are zeros, which end no sequence.
inline int Utf8Length(const char *p)
{
    const auto b = [p](int i) { return static_cast<unsigned char>(p[i]); };
    const auto tail = [&b](int i) { return b(i) >= 0x80 && b(i) <= 0xBF; };
    const unsigned c = b(0);
    if (c < 0xC2)
        return 0;
    if (c < 0xE0)
        return tail(1) ? 2 : 0;
    if (c < 0xF0) {
        const unsigned low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return b(1) >= low && b(1) <= high && tail(2) ? 3 : 0;
    }
    if (c < 0xF5) {
        const unsigned low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return b(1) >= low && b(1) <= high && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hex digits at p as a number, or -1.
inline int Hex4(const char *p)
{
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexDigit(p[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

inline void AppendUtf8(std::string &out, unsigned code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

template <typename Handler> class TReader
{
public:
    TReader(int fd, Handler &handler, TBuffer &buffer) : FBlocks(fd, buffer), FHandler(handler) {}

    TJsonRead Read()
    {
        const TJsonRead result = Parse();
        if (FBlocks.Failed())
            return TJsonRead::ReadFailed;
        return result;
    }

private:
    // What the next byte that is no blank may be.
    enum class TExpect : unsigned char
    {
        Value,
        FirstMember, // after "{": a key or "}"
        Member,      // after ",": a key
        Colon,
        FirstElement, // after "[": a value or "]"
        AfterValue,   // "," or the end of the innermost object or array, or of the text
    };

    TJsonRead Parse()
    {
        const char *p = FBlocks.End();
        TExpect expect = TExpect::Value;
        for (;;) {
            p = SkipBlanks(p);
            if (p == FBlocks.End()) {
                if (!FBlocks.More(p))
                    return expect == TExpect::AfterValue && FOpen.empty() ? TJsonRead::Done
                                                                          : TJsonRead::Declined;
                continue;
            }
            const char c = *p;
            switch (expect) {
            case TExpect::FirstElement:
                if (c == ']') {
                    ++p;
                    FOpen.pop_back();
                    if (!FHandler.EndArray(0))
                        return TJsonRead::Stopped;
                    expect = TExpect::AfterValue;
                    continue;
                }
                [[fallthrough]];
            case TExpect::Value:
                switch (c) {
                case '{':
                    ++p;
                    FOpen.push_back('{');
                    if (!FHandler.StartObject())
                        return TJsonRead::Stopped;
                    expect = TExpect::FirstMember;
                    continue;
                case '[':
                    ++p;
                    FOpen.push_back('[');
                    if (!FHandler.StartArray())
                        return TJsonRead::Stopped;
                    expect = TExpect::FirstElement;
                    continue;
                case '"': {
                    const TJsonRead read = String(p, false);
                    if (read != TJsonRead::Done)
                        return read;
                    break;
                }
                case 't':
                case 'f':
                case 'n': {
                    const char *word = c == 't' ? "true" : c == 'f' ? "false" : "null";
                    const qsizetype length = qsizetype(std::strlen(word));
                    if (!Have(p, length) || std::memcmp(p, word, size_t(length)) != 0)
                        return TJsonRead::Declined;
                    p += length;
                    if (!FHandler.Default())
                        return TJsonRead::Stopped;
                    break;
                }
                default:
                    if (c != '-' && (c < '0' || c > '9'))
                        return TJsonRead::Declined;
                    if (!Number(p))
                        return TJsonRead::Declined;
                    if (!FHandler.Default())
                        return TJsonRead::Stopped;
                    break;
                }
                expect = TExpect::AfterValue;
                continue;
            case TExpect::FirstMember:
                if (c == '}') {
                    ++p;
                    FOpen.pop_back();
                    if (!FHandler.EndObject(0))
                        return TJsonRead::Stopped;
                    expect = TExpect::AfterValue;
                    continue;
                }
                [[fallthrough]];
            case TExpect::Member: {
                if (c != '"')
                    return TJsonRead::Declined;
                const TJsonRead read = String(p, true);
                if (read != TJsonRead::Done)
                    return read;
                expect = TExpect::Colon;
                continue;
            }
            case TExpect::Colon:
                if (c != ':')
                    return TJsonRead::Declined;
                ++p;
                expect = TExpect::Value;
                continue;
            case TExpect::AfterValue:
                if (FOpen.empty())
                    return TJsonRead::Declined; // something after the text's one value
                if (c == ',') {
                    ++p;
                    expect = FOpen.back() == '{' ? TExpect::Member : TExpect::Value;
                    continue;
                }
                if (c != (FOpen.back() == '{' ? '}' : ']'))
                    return TJsonRead::Declined;
                ++p;
                const bool object = FOpen.back() == '{';
                FOpen.pop_back();
                if (!(object ? FHandler.EndObject(0) : FHandler.EndArray(0)))
                    return TJsonRead::Stopped;
                continue;
            }
        }
    }

    // Whether length bytes from p are read, reading on when they are not; p is moved along.
    bool Have(const char *&p, qsizetype length)
    {
        while (FBlocks.End() - p < length)
            if (!FBlocks.More(p))
                return false;
        return true;
    }

    // The string whose quote is at p, given to the handler as a key or a value; p then stands
    // behind it.
    TJsonRead String(const char *&p, bool key)
    {
        const char *q = p + 1;
        for (;;) {
            q = SkipPlain(q);
            const auto c = static_cast<unsigned char>(*q);
            if (c == '"')
                break;
            if (c == '\\')
                return Escaped(p, q, key);
            if (c >= 0x80) {
                // The whole character, unless the file ends first (zeros stand behind it then).
                if (FBlocks.End() - q < 4)
                    ReadOn(p, q);
                const int length = Utf8Length(q);
                if (length == 0)
                    return TJsonRead::Declined;
                q += length;
                continue;
            }
            // A control character, or the end of what is read.
            if (q != FBlocks.End() || !ReadOn(p, q))
                return TJsonRead::Declined;
        }
        const char *text = p + 1;
        const auto length = unsigned(q - text);
        p = q + 1;
        if (!(key ? FHandler.Key(text, length, false) : FHandler.String(text, length, false)))
            return TJsonRead::Stopped;
        if (length > TBlocks::BlockSize)
            FBlocks.Release(p);
        return TJsonRead::Done;
    }

    // Reads on, keeping the string begun at start; moves start and at along. False at the end of
    // the file.
    bool ReadOn(const char *&start, const char *&at)
    {
        const qsizetype offset = at - start;
        const bool more = FBlocks.More(start);
        at = start + offset;
        return more;
    }

    // The rest of a string that holds an escape at q, decoded into a string of its own.
    TJsonRead Escaped(const char *&p, const char *q, bool key)
    {
        FDecoded.assign(p + 1, q);
        for (;;) {
            const char *run = q;
            q = SkipPlain(q);
            FDecoded.append(run, size_t(q - run));
            const auto c = static_cast<unsigned char>(*q);
            if (c == '"')
                break;
            // Enough of the text for the longest escape (a surrogate pair) or character, unless
            // the file ends first (zeros stand behind it then).
            if ((c == '\\' || c >= 0x80) && FBlocks.End() - q < 12)
                ReadOn(q, q);
            if (c >= 0x80) {
                const int length = Utf8Length(q);
                if (length == 0)
                    return TJsonRead::Declined;
                FDecoded.append(q, size_t(length));
                q += length;
                continue;
            }
            if (c != '\\') {
                if (q != FBlocks.End() || !ReadOn(q, q))
                    return TJsonRead::Declined;
                continue;
            }
            const char e = q[1];
            const char *const plain = std::strchr("\"\\/bfnrt", e);
            if (e != '\0' && plain) {
                static const char decoded[] = "\"\\/\b\f\n\r\t";
                FDecoded += decoded[plain - "\"\\/bfnrt"];
                q += 2;
                continue;
            }
            if (e != 'u')
                return TJsonRead::Declined;
            int code = Hex4(q + 2);
            if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF))
                return TJsonRead::Declined;
            q += 6;
            if (code >= 0xD800 && code <= 0xDBFF) {
                const int low = q[0] == '\\' && q[1] == 'u' ? Hex4(q + 2) : -1;
                if (low < 0xDC00 || low > 0xDFFF)
                    return TJsonRead::Declined;
                code = (((code - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
                q += 6;
            }
            AppendUtf8(FDecoded, unsigned(code));
        }
        p = q + 1;
        const auto length = unsigned(FDecoded.size());
        if (!(key ? FHandler.Key(FDecoded.data(), length, true)
                  : FHandler.String(FDecoded.data(), length, true)))
            return TJsonRead::Stopped;
        if (length > TBlocks::BlockSize) {
            FDecoded = {};
            FBlocks.Release(p);
        }
        return TJsonRead::Done;
    }

    // Passes over the number at p: an integer with a fraction or without, each of at most 18
    // digits. False for any other.
    bool Number(const char *&p)
    {
        // The longest number read (a sign, 18 digits, a point and 18 more) and the byte behind,
        // unless the file ends first.
        Have(p, 40);
        const char *q = p;
        if (*q == '-')
            ++q;
        const auto digits = [&q] {
            const char *from = q;
            while (*q >= '0' && *q <= '9')
                ++q;
            return q - from;
        };
        const char *const integer = q;
        const qsizetype count = digits();
        if (count == 0 || count > 18 || (*integer == '0' && count > 1))
            return false;
        if (*q == '.') {
            ++q;
            const qsizetype fraction = digits();
            if (fraction == 0 || fraction > 18)
                return false;
        }
        if (*q == 'e' || *q == 'E' || q >= FBlocks.End())
            return false;
        p = q;
        return true;
    }

    TBlocks FBlocks;
    Handler &FHandler;
    std::vector<char> FOpen; // the objects ('{') and arrays ('[') open, innermost last
    std::string FDecoded;
};

} // namespace jsonreader

// Reads the JSON text from where fd stands to its end, giving it to handler; buffer is the room
// to read into, which a later reading may use again.
template <typename Handler> TJsonRead ReadJson(int fd, Handler &handler, jsonreader::TBuffer &buffer)
{
    return jsonreader::TReader<Handler>(fd, handler, buffer).Read();
}

template <typename Handler> TJsonRead ReadJson(int fd, Handler &handler)
{
    jsonreader::TBuffer buffer;
    return ReadJson(fd, handler, buffer);
}
