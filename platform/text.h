#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

// The path separator of this platform; the only place that names it.
inline constexpr QChar PathSeparator = u'/';

// Checks UTF-8 in pieces, so that a file can be checked while it is read chunk by chunk.
class TUtf8Validator
{
public:
    // Feeds the next bytes; returns false once the text seen so far cannot be valid UTF-8.
    bool Feed(QByteArrayView bytes);
    // True when everything fed forms valid UTF-8 with no sequence left open.
    bool Finish() const { return FValid && FPending == 0; }
    bool ValidSoFar() const { return FValid; }

private:
    bool FValid = true;
    int FPending = 0;    // continuation bytes still expected
    uint8_t FLow = 0x80; // allowed range of the next continuation byte
    uint8_t FHigh = 0xBF;
};

bool IsAscii(QByteArrayView bytes);
QString DecodeWindows1252(QByteArrayView bytes);
// UTF-8 text, a leading U+FEFF kept (QString::fromUtf8 would drop it).
QString DecodeUtf8(QByteArrayView bytes);
// Makes text what QString::fromUtf8 makes of bytes, in text's own memory where it has room: a
// reader that decodes name after name allocates nothing for most of them.
void AssignUtf8(QString &text, QByteArrayView bytes);
// Text from a file: UTF-8, each byte that is no part of a valid UTF-8 sequence as Windows-1252.
// A file made on Windows reads as Windows-1252, and a UTF-8 file into which a few lines of
// Windows-1252 were pasted reads as each of its lines was meant; a leading U+FEFF is kept.
QString DecodeText(QByteArrayView bytes);
// A file name's bytes as shown: UTF-8 when the whole name is valid UTF-8, otherwise Windows-1252,
// so that NativePath() finds the name's own bytes again.
QString DecodeFileName(QByteArrayView bytes);
// A path's bytes as shown: each name between separators decoded as DecodeFileName does.
QString DecodePath(QByteArrayView bytes);
// UTF-7 (RFC 2152), as Windows writes a shortcut's Unicode URL: "+" and modified base64 of UTF-16
// up to a character outside base64 ("-" there is dropped), "+-" for "+". Null when the text is
// not valid UTF-7.
QString DecodeUtf7(QStringView text);
// Text as Windows-1252 bytes; false when a character has no such byte.
bool EncodeWindows1252(QStringView text, QByteArray &bytes);
// Splits the text of a template file into lines: CR LF, LF and a lone CR each end a line, a final
// line break leaves no empty last line, and a byte-order mark at the start is dropped.
QStringList SplitTemplateText(const QString &text);
