/*
 * Reads INI-syntax text in one forward pass and looks up single values without loading the file
 * whole. NextLine hands out views into one buffer, which Fill tops up from a descriptor or from
 * bytes in memory. ParseProfileLine cuts such a view into smaller views, and FindProfileValue
 * compares names and decodes the value into a string of its own before the buffer moves on.
 * Position, byte budget and decoder state carry over from call to call and do not rewind, so a
 * reader is opened once and serves one pass.
 */
#include "platform/profile.h"

#include "platform/fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsProfileBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v';
}

// The result is a view into the same bytes. Text of blanks alone ends with begin equal to end and
// gives an empty view.
static QByteArrayView TrimBlanks(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsProfileBlank(text[begin]))
        ++begin;
    while (end > begin && IsProfileBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Name and Value point into the bytes of line, so they last no longer than those do. The text `
// Key = " a " ` gives the name `Key` and the value ` a `, its inner blanks kept.
TProfileLine ParseProfileLine(QByteArrayView line)
{
    TProfileLine result;
    const QByteArrayView text = TrimBlanks(line);
    if (text.isEmpty())
        return result;
    if (text.front() == ';') {
        result.Kind = TProfileLine::Comment;
        return result;
    }
    if (text.front() == '[') {
        QByteArrayView name = text.sliced(1);
        const qsizetype close = name.indexOf(']');
        // Without a closing bracket the rest of the line is the name: `[Main` reads as `Main`.
        if (close >= 0)
            name = name.first(close);
        result.Kind = TProfileLine::Section;
        result.Name = TrimBlanks(name);
        return result;
    }
    // The first equals sign splits the line, so `Key=a=b` has the value `a=b`.
    const qsizetype equals = text.indexOf('=');
    if (equals < 0) {
        result.Kind = TProfileLine::Other;
        return result;
    }
    result.Kind = TProfileLine::Entry;
    result.Name = TrimBlanks(text.first(equals));
    QByteArrayView value = TrimBlanks(text.sliced(equals + 1));
    // The size test keeps a lone quote from counting as both ends of a pair. One pair goes, no
    // more: `""a""` becomes `"a"`.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    result.Value = value;
    return result;
}

QStringView TrimProfileName(QStringView name)
{
    // The range is tested before the cast to char, which would cut U+0120 down to 0x20 and take a
    // letter for a space.
    const auto blank = [](QChar c) { return c.unicode() < 0x80 && IsProfileBlank(char(c.unicode())); };
    while (!name.isEmpty() && blank(name.front()))
        name = name.sliced(1);
    while (!name.isEmpty() && blank(name.back()))
        name.chop(1);
    return name;
}

// Names in plain ASCII are compared byte by byte without allocating. The wanted name is trimmed
// here; the stored one is compared as given, ParseProfileLine having trimmed it already.
bool ProfileNamesEqual(QByteArrayView stored, QStringView wanted)
{
    wanted = TrimProfileName(wanted);
    bool asciiWanted = true;
    for (QChar c : wanted)
        if (c.unicode() >= 0x80)
            asciiWanted = false;
    // A name of other characters never folds to plain ASCII: an ASCII name is equal only to one of
    // its own size.
    if (asciiWanted && stored.size() != wanted.size())
        return false;
    if (asciiWanted && IsAscii(stored)) {
        for (qsizetype i = 0; i < stored.size(); ++i) {
            char a = stored[i];
            char b = static_cast<char>(wanted[i].unicode());
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z')
                b = static_cast<char>(b - 'A' + 'a');
            if (a != b)
                return false;
        }
        return true;
    }
    if (asciiWanted)
        return false; // a name of other characters never folds to plain ASCII
    return FoldProfileName(DecodeText(stored)) == FoldProfileName(wanted);
}

// Each UTF-16 unit gives one unit, so the folded name has the length of the original. Code that
// compares the first characters of a name with a folded prefix relies on that.
QString FoldProfileName(QStringView name)
{
    QString folded(name.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        QChar f = c.unicode() < 0x80
                      ? QChar(c.toLatin1() >= 'A' && c.toLatin1() <= 'Z' ? c.unicode() + 32 : c.unicode())
                      : c.toCaseFolded();
        if (c.unicode() >= 0x80 && f.unicode() < 0x80)
            f = c;
        folded[i] = f;
    }
    return folded;
}

QString ProfileValueText(QByteArrayView value)
{
    QString text = DecodeText(value);
    if (text.isNull())
        text = u""_qs; // a present value, empty: never taken for an absent one
    return text;
}

// The lower bound leaves room for a byte-order mark and guarantees that a refill can make
// progress.
TProfileLineReader::TProfileLineReader(qsizetype bufferSize)
    : FBufferSize(std::max<qsizetype>(bufferSize, 16))
{
}

namespace {
// A buffer of the usual size that a thread keeps for its next reader: one that reads file after
// file (a folder of shortcuts) allocates none.
thread_local std::unique_ptr<char[]> SpareBuffer;
} // namespace

TProfileLineReader::~TProfileLineReader()
{
    if (FFd >= 0)
        ::close(FFd);
    // Just the default size is kept, because Fill takes the spare buffer without knowing its
    // length. When the slot is occupied, this buffer is freed as usual.
    if (FBuffer && FBufferSize == DefaultBufferSize && !SpareBuffer)
        SpareBuffer = std::move(FBuffer);
}

bool TProfileLineReader::Open(const QByteArray &nativePath, bool checkRegular)
{
    return OpenAt(AT_FDCWD, nativePath, checkRegular);
}

bool TProfileLineReader::OpenAt(int dirFd, const QByteArray &name, bool checkRegular)
{
    // O_NONBLOCK: a FIFO or device put in place of the file must not stall the caller.
    FFd = OpenWaitingForDescriptor(
        [&] { return ::openat(dirFd, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (FFd < 0)
        return false;
    if (!checkRegular)
        return true;
    struct stat st;
    // The check is made on the open descriptor, not on the path, so the file examined is the one
    // that will be read.
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(FFd);
        // Otherwise the destructor would close this number again, when it might belong to another
        // open file.
        FFd = -1;
        return false;
    }
    return true;
}

// End of data, a read error and a used-up budget all return 0, which Fill takes as the end. The
// budget counts raw bytes, before any conversion from UTF-16.
qsizetype TProfileLineReader::ReadRaw(char *into, qsizetype size)
{
    size = std::min(size, FBudget);
    if (size <= 0)
        return 0;
    ssize_t n;
    if (FFd < 0) {
        n = std::min<qsizetype>(size, FSource.size());
        std::memcpy(into, FSource.data(), size_t(n));
        FSource = FSource.sliced(n);
    } else {
        // A signal may break off a read before any byte has come; without the retry that would
        // pass for the end of the file.
        do {
            n = ::read(FFd, into, size_t(size));
        } while (n < 0 && errno == EINTR);
    }
    if (n <= 0)
        return 0;
    FBudget -= n;
    return n;
}

void TProfileLineReader::StartUtf16()
{
    // What was read after the byte-order mark is UTF-16 too: convert it, and the rest as it comes.
    FUtf16 =
        std::make_unique<QStringDecoder>(QStringDecoder::Utf16LE, QStringDecoder::Flag::ConvertInitialBom);
    // The first two bytes are the mark itself. The decoder is kept as a member because a read can
    // end in the middle of a character, whose start it holds until the next piece.
    FConverted = QString((*FUtf16)(QByteArrayView(FBuffer.get() + 2, FEnd - 2))).toUtf8();
    FConvertedAt = 0;
    FBegin = FEnd = 0;
}

// Adds bytes behind those not yet consumed, or sets FEof and returns false. The caller must leave
// room in the buffer, since a read of size 0 looks like the end.
bool TProfileLineReader::Fill()
{
    if (FEof || (FFd < 0 && FSource.isNull())) {
        FEof = true;
        return false;
    }
    if (!FBuffer)
        FBuffer = FBufferSize == DefaultBufferSize && SpareBuffer
                      ? std::move(SpareBuffer)
                      : std::make_unique_for_overwrite<char[]>(FBufferSize);
    // Moving the unread part to the front makes room for more, and invalidates views handed out
    // earlier.
    if (FBegin > 0) {
        std::memmove(FBuffer.get(), FBuffer.get() + FBegin, FEnd - FBegin);
        FEnd -= FBegin;
        FBegin = 0;
    }
    qsizetype n;
    if (FUtf16) {
        // New input is decoded once the last piece is used up. 16 KiB of UTF-16 can become about
        // 24 KiB of UTF-8, so one piece may take several refills to pass through.
        if (FConvertedAt == FConverted.size()) {
            char raw[16 * 1024];
            const qsizetype got = ReadRaw(raw, sizeof raw);
            FConverted = QString((*FUtf16)(QByteArrayView(raw, got))).toUtf8();
            FConvertedAt = 0;
        }
        n = std::min(FBufferSize - FEnd, FConverted.size() - FConvertedAt);
        std::memcpy(FBuffer.get() + FEnd, FConverted.constData() + FConvertedAt, size_t(n));
        FConvertedAt += n;
    } else {
        n = ReadRaw(FBuffer.get() + FEnd, FBufferSize - FEnd);
    }
    if (n <= 0) {
        FEof = true;
        return false;
    }
    // FEnd does not include the new bytes yet, hence the sum. StartUtf16 empties the buffer, and
    // the second call of Fill puts the converted text there; with FAtStart off it cannot come back
    // to this branch.
    if (FAtStart && FEnd + n >= 2 && FBuffer[0] == '\xFF' && FBuffer[1] == '\xFE') {
        FEnd += n;
        FAtStart = false;
        StartUtf16();
        return Fill();
    }
    FEnd += n;
    if (FAtStart && FEnd >= 3) {
        FAtStart = false;
        if (std::memcmp(FBuffer.get(), "\xEF\xBB\xBF", 3) == 0)
            FBegin = 3;
    }
    return true;
}

bool TProfileLineReader::NextLine(QByteArrayView &line)
{
    for (;;) {
        // The LF is looked for now and not when the CR was found, because a refill at that point
        // would move the buffer under the line being returned.
        if (FAfterCr) {
            // A CR LF pair is one line end, also when a refill falls between the two.
            if (FBegin == FEnd)
                Fill();
            if (FBegin < FEnd && FBuffer[FBegin] == '\n')
                ++FBegin;
            FAfterCr = false;
        }
        // Taken anew in each round, as the buffer does not exist before the first Fill.
        const char *data = FBuffer.get();
        qsizetype i = FBegin;
        while (i < FEnd && data[i] != '\n' && data[i] != '\r')
            ++i;
        if (i < FEnd) {
            const QByteArrayView found(data + FBegin, i - FBegin);
            FAfterCr = data[i] == '\r';
            FBegin = i + 1;
            if (FSkipping) {
                FSkipping = false; // end of a line that was too long; its rest is dropped
                continue;
            }
            line = found;
            return true;
        }
        if (FEof) {
            // A last line without a line end still counts, but text that ends in a line end gives
            // no extra empty line.
            const bool have = FBegin < FEnd && !FSkipping;
            line = QByteArrayView(data + FBegin, FEnd - FBegin);
            FBegin = FEnd;
            FSkipping = false;
            return have;
        }
        if (FSkipping) {
            FBegin = FEnd;
        } else if (FEnd - FBegin == FBufferSize) {
            // A line longer than the buffer: give its first part, skip the rest.
            line = QByteArrayView(data + FBegin, FEnd - FBegin);
            // With a buffer of 16 bytes, a line of 40 gives its first 16 and the other 24 are
            // dropped. A line of exactly 16 loses nothing: the skipping stops at its line end.
            FBegin = FEnd;
            FSkipping = true;
            return true;
        }
        Fill();
    }
}

QString ReadProfileString(const QByteArray &nativePath, QStringView section, QStringView key,
                          const QString &defaultValue, bool checkRegular)
{
    TProfileLineReader reader;
    if (!reader.Open(nativePath, checkRegular))
        return defaultValue;
    return FindProfileValue(reader, section, key, defaultValue);
}

QString FindProfileValue(TProfileLineReader &reader, QStringView section, QStringView key,
                         const QString &defaultValue)
{
    bool inSection = false;
    QByteArrayView line;
    while (reader.NextLine(line)) {
        const TProfileLine parsed = ParseProfileLine(line);
        if (parsed.Kind == TProfileLine::Section) {
            if (inSection)
                break; // only the first section of that name is searched
            inSection = ProfileNamesEqual(parsed.Name, section);
        } else if (inSection && parsed.Kind == TProfileLine::Entry && ProfileNamesEqual(parsed.Name, key)) {
            return ProfileValueText(parsed.Value);
        }
    }
    return defaultValue;
}
