#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <memory>

#include "platform/text.h"

// Reading of INI-syntax profile files (shortcut files and the settings file), by the rules of the
// Windows profile functions: section and key names match without regard to case; blanks (space,
// tab, vertical tab) around names and values are dropped, and so is one pair of double or single
// quotes around a value; a line whose first non-blank character is ";" is a comment; a section
// name runs from "[" to the first "]"; keys before the first section cannot be read; of repeated
// sections only the first counts, of repeated keys the first wins; a value comes back whole (the
// Windows functions cut it at 1023 characters, a fixed buffer of theirs, which broke long URLs);
// lines end at LF, CR LF or a lone CR; a UTF-8 byte-order mark is skipped, and a file that begins
// with the UTF-16 LE byte-order mark is read as UTF-16. Text is UTF-8, each byte that is no part of
// valid UTF-8 read as Windows-1252 (DecodeText).

struct TProfileLine
{
    enum TKind
    {
        Blank,
        Comment,
        Section,
        Entry,
        Other
    };
    TKind Kind = Blank;
    QByteArrayView Name;  // section name or key, blanks dropped
    QByteArrayView Value; // an entry's value as reading gives it, not yet cut to length
};

bool IsProfileBlank(char c);
// A section or key name asked for, with the blanks at either end dropped, as reading drops them
// from the names in a file; so a name is found where it was written.
QStringView TrimProfileName(QStringView name);
TProfileLine ParseProfileLine(QByteArrayView line);
// A section or key name in the form in which names are compared: ASCII letters lower-cased, other
// characters case-folded, except where folding would give an ASCII character (long s, the Kelvin
// sign), so that a name of plain letters only ever matches plain letters.
QString FoldProfileName(QStringView name);
// Whether a name stored in a file matches the wanted name (blanks at either end dropped), without
// regard to case.
bool ProfileNamesEqual(QByteArrayView stored, QStringView wanted);
// A stored value as text, whole; never a null string.
QString ProfileValueText(QByteArrayView value);

// Reads a file line by line through a fixed buffer, so memory stays bounded whatever the file's
// size, and at most its first MaxReadSize bytes, so time stays bounded too (a pseudo-file may never
// end). A line longer than the buffer comes back cut to the buffer's length. A file in UTF-16 LE
// is turned into UTF-8 as it is read.
class TProfileLineReader
{
public:
    static constexpr qsizetype DefaultBufferSize = 64 * 1024;
    static constexpr qsizetype MaxReadSize = 16 * 1024 * 1024;

    // bufferSize: the longest line read whole (at least 16 bytes).
    explicit TProfileLineReader(qsizetype bufferSize = DefaultBufferSize);
    TProfileLineReader(const TProfileLineReader &) = delete;
    TProfileLineReader &operator=(const TProfileLineReader &) = delete;
    ~TProfileLineReader();

    // Opens a file without blocking; false when it cannot be opened, or when checkRegular is set
    // and it is no regular file. The walk knows the type from the listing already.
    bool Open(const QByteArray &nativePath, bool checkRegular = true);
    // The same for a file of the folder open as dirFd (cheaper than its full path).
    bool OpenAt(int dirFd, const QByteArray &name, bool checkRegular = true);
    // Reads bytes held in memory (kept alive by the caller) as if they were the file.
    void OpenBytes(QByteArrayView bytes) { FSource = bytes; }
    // The next line, valid until the next call; false at the end of the file or on a read error.
    bool NextLine(QByteArrayView &line);
    // The open file's descriptor; -1 for none, or for bytes given.
    int Fd() const { return FFd; }

private:
    bool Fill();
    // Reads raw bytes from the file (or the bytes given), within what is left of MaxReadSize.
    qsizetype ReadRaw(char *into, qsizetype size);
    void StartUtf16();

    qsizetype FBufferSize;
    qsizetype FBudget = MaxReadSize;
    int FFd = -1;
    QByteArrayView FSource; // in place of the file, when set
    std::unique_ptr<char[]> FBuffer;
    qsizetype FBegin = 0;
    qsizetype FEnd = 0;
    bool FEof = false;
    bool FAtStart = true;
    bool FAfterCr = false;
    bool FSkipping = false;
    // UTF-16 files: their text as UTF-8, waiting for room in the buffer.
    std::unique_ptr<QStringDecoder> FUtf16;
    QByteArray FConverted;
    qsizetype FConvertedAt = 0;
};

// The value of key in section of a file opened by the reader, or the default when the section or
// the key is absent.
QString FindProfileValue(TProfileLineReader &reader, QStringView section, QStringView key,
                         const QString &defaultValue);

// Read string: the value of key in section of the file, or the default when the file, the section
// or the key is absent. A present empty value is the empty string.
QString ReadProfileString(const QByteArray &nativePath, QStringView section, QStringView key,
                          const QString &defaultValue, bool checkRegular = true);
