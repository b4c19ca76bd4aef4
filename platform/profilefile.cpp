/*
 * Keeps an INI file as a list of lines, each with its own line end, so that a change touches the
 * lines concerned and leaves comments, blank lines and order alone. The constructors fill FLines
 * through Parse. Single values are read through an index of line numbers, built when first needed;
 * the writing and erasing methods scan the lines instead and drop the index, because their changes
 * shift those numbers. They also set FModified when something really changed, and nothing reaches
 * the disk until Save, which does no writing without that mark.
 */
#include "platform/profilefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <cerrno>

#include "platform/error.h"
#include "platform/language.h"
#include "platform/profile.h"
#include "platform/regularfile.h"
#include "platform/safefile.h"
#include "platform/text.h"

namespace {

// A name asked for, in the form in which names are compared.
QString Fold(const QString &name)
{
    // The index and its lookups both use this form; a name folded in another way would not be
    // found.
    return FoldProfileName(TrimProfileName(name));
}

// True for a value that reading would alter, by trimming its blanks or removing its quotes. The
// value `"a"` is therefore written as `""a""`, from which reading takes the outer pair alone. A
// single quote character is too short to be a pair and stays bare.
bool NeedsQuotes(const QString &value)
{
    if (value.isEmpty())
        return false;
    if (TrimProfileName(value).size() != value.size())
        return true;
    return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
           value.back() == value.front();
}

// The index n when name is prefix + n in decimal as written (no sign, no leading zeros), else -1.
// The prefix, given folded, is matched as names are, so that no key is taken for one it does not
// read as.
qint64 NumberedIndex(const QString &name, const QString &foldedPrefix)
{
    // The name must be longer than the prefix, so at least one digit follows. Folding keeps the
    // length, which makes the first characters comparable with the prefix.
    if (name.size() <= foldedPrefix.size() ||
        FoldProfileName(QStringView(name).left(foldedPrefix.size())) != foldedPrefix)
        return -1;
    const QStringView digits = QStringView(name).sliced(foldedPrefix.size());
    // Eighteen digits always fit in a qint64, so the sum below cannot overflow. With the prefix
    // `item`, `Item12` gives 12 and `Item0` gives 0, while `Item012` gives -1.
    if (digits.size() > 18 || (digits.size() > 1 && digits.front() == u'0'))
        return -1;
    qint64 n = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

} // namespace

TProfileFile::TProfileFile(QString fileName) : FFileName(std::move(fileName))
{
    // Only a regular file is read: a FIFO in its place must not stall the program.
    TFileBytes file = ReadRegularFile(QFile::encodeName(FFileName), MaxFileSize);
    if (file.TooLarge) {
        // Save refuses to write such a file, as that would cut off the part not read.
        FTooLarge = true;
        // Read up to the last complete line only.
        const qsizetype lastEnd = std::max(file.Bytes.lastIndexOf('\n'), file.Bytes.lastIndexOf('\r'));
        // The limit may fall inside a line, and half a value must not be read as a whole one.
        // Without any line end lastEnd is -1, and nothing is kept.
        file.Bytes.truncate(lastEnd + 1);
    }
    Parse(file.Bytes);
}

TProfileFile::TProfileFile(QString fileName, QByteArrayView bytes) : FFileName(std::move(fileName))
{
    Parse(bytes);
}

// Every line is copied, so the bytes need not outlive the call. Converting the text does not set
// FModified: a file that is merely read is not rewritten by Save.
void TProfileFile::Parse(QByteArrayView bytes)
{
    QByteArrayView text = bytes;
    // Owns the converted text that the view may point to, so it has to live until the loop is
    // done.
    QByteArray converted;
    if (text.startsWith("\xEF\xBB\xBF")) {
        // Remembered so that Serialize puts the mark back. A UTF-16 file does not set it and is
        // written without one.
        FBom = true;
        text = text.sliced(3);
    } else if (text.startsWith("\xFF\xFE")) {
        // UTF-16 LE, as some Windows tools write: held, and written back, as UTF-8.
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::ConvertInitialBom);
        converted = QString(decoder(text.sliced(2))).toUtf8();
        text = converted;
    }
    // A file written elsewhere in Windows-1252 (or partly so) is held, and written back, as UTF-8,
    // so that its old values and new ones read back alike.
    if (!text.isValidUtf8()) {
        converted = DecodeText(text).toUtf8();
        text = converted;
    }
    bool endSeen = false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype i = start;
        while (i < text.size() && text[i] != '\n' && text[i] != '\r')
            ++i;
        // A last line without a line end keeps an empty End. Methods that add a line behind it
        // must supply one first.
        TLine line{text.sliced(start, i - start).toByteArray(), {}};
        if (i < text.size()) {
            const qsizetype endLength =
                (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            line.End = text.sliced(i, endLength).toByteArray();
            // The first line end found is the one given to new lines. In a file of mixed ends such
            // as `a` CR LF `b` LF, both lines keep their own and additions get CR LF.
            if (!endSeen) {
                FNewLineEnd = line.End;
                endSeen = true;
            }
            i += endLength;
        }
        FLines.push_back(std::move(line));
        start = i;
    }
}

bool TProfileFile::Matches(QByteArrayView name, const QString &wanted) const
{
    return ProfileNamesEqual(name, wanted);
}

// The stored values are positions in FLines, so inserting or erasing a line makes them stale.
// Writers clear FIndexed for that reason.
void TProfileFile::BuildIndex() const
{
    FIndex.clear();
    QHash<QString, qsizetype> *keys = nullptr;
    for (qsizetype i = 0; i < qsizetype(FLines.size()); ++i) {
        const TProfileLine parsed = ParseProfileLine(FLines[size_t(i)].Text);
        if (parsed.Kind == TProfileLine::Section) {
            const QString name = Fold(DecodeUtf8(parsed.Name));
            // The test comes before the access, because operator[] creates the entry. A null
            // pointer makes the loop pass over the keys of a repeated section, as it does for keys
            // ahead of the first header. The pointer is replaced at each header, before an
            // insertion into FIndex could leave it dangling.
            keys = FIndex.contains(name) ? nullptr : &FIndex[name]; // only the first one counts
        } else if (keys && parsed.Kind == TProfileLine::Entry) {
            const QString key = Fold(DecodeUtf8(parsed.Name));
            if (!keys->contains(key))
                keys->insert(key, i); // the first of repeated keys wins
        }
    }
    FIndexed = true;
}

// Null means that the section is absent; a section without keys gives an empty hash. The pointer
// holds until the index is next rebuilt.
const QHash<QString, qsizetype> *TProfileFile::SectionIndex(const QString &section) const
{
    if (!FIndexed)
        BuildIndex();
    const auto it = FIndex.constFind(Fold(section));
    return it == FIndex.constEnd() ? nullptr : &*it;
}

// Goes through the lines and not the index, which has folded names and no order. The result has
// the names as written, in file order.
QList<std::pair<QString, QString>> TProfileFile::Keys() const
{
    QList<std::pair<QString, QString>> keys;
    QSet<QString> sections; // only the first section of a name is read
    QSet<QString> sectionKeys;
    bool reading = false;
    QString section;
    for (const TLine &line : FLines) {
        const TProfileLine parsed = ParseProfileLine(line.Text);
        if (parsed.Kind == TProfileLine::Section) {
            section = DecodeUtf8(parsed.Name);
            // Asked before the name is inserted on the next line, or even a first section would
            // count as repeated.
            reading = !sections.contains(Fold(section));
            sections.insert(Fold(section));
            sectionKeys.clear();
        } else if (reading && parsed.Kind == TProfileLine::Entry) {
            const QString key = DecodeUtf8(parsed.Name);
            if (!sectionKeys.contains(Fold(key))) { // the first of repeated keys
                sectionKeys.insert(Fold(key));
                keys.append({section, key});
            }
        }
    }
    return keys;
}

bool TProfileFile::HasKey(const QString &section, const QString &key) const
{
    const QHash<QString, qsizetype> *keys = SectionIndex(section);
    return keys && keys->contains(Fold(key));
}

QString TProfileFile::ReadString(const QString &section, const QString &key,
                                 const QString &defaultValue) const
{
    const QHash<QString, qsizetype> *keys = SectionIndex(section);
    if (!keys)
        return defaultValue;
    const auto it = keys->constFind(Fold(key));
    if (it == keys->constEnd())
        return defaultValue;
    // The index gives the line alone; the value is parsed from it at each read. Since a present
    // value is never null, a caller can pass a null default to tell a missing key from an empty
    // one.
    const TProfileLine parsed = ParseProfileLine(FLines[size_t(*it)].Text);
    return ProfileValueText(parsed.Value);
}

// Reading ends a section name at the first closing bracket, so `a]b` would come back as `a`, and a
// line break would split the header into two lines.
bool SectionNameFits(const QString &name)
{
    return !name.contains(u']') && !name.contains(u'\n') && !name.contains(u'\r');
}

// Accepts decimal with an optional sign, or `$` followed by hexadecimal digits. Leading spaces are
// skipped, but any other stray character fails, a trailing space included. On failure value is
// left untouched.
bool ParseProfileInteger(const QString &text, qint64 &value)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    if (i < text.size() && text.at(i) == u'$') {
        ++i;
        if (i == text.size())
            return false;
        quint64 n = 0;
        for (; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            int digit = -1;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            if (digit < 0)
                return false;
            n = n * 16 + quint64(digit);
            // Testing after each digit keeps n within 32 bits before the next multiplication, so a
            // long text cannot overflow it. `$FFFFFFFF` gives 4294967295, not -1.
            if (n > 0xFFFFFFFFULL)
                return false;
        }
        value = qint64(n);
        return true;
    }
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    if (i == text.size())
        return false;
    qint64 n = 0;
    for (; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return false;
        n = n * 10 + (text.at(i).unicode() - u'0');
        // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not.
        if (n > qint64(2147483647) + (negative ? 1 : 0))
            return false;
    }
    value = negative ? -n : n;
    return true;
}

bool TProfileFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    QString text = ReadString(section, key, QString());
    // The C form of a hexadecimal number is turned into the form the parser knows: `0x1F` becomes
    // `$1F`. A bare `0x` is left as it is and fails to parse.
    if (text.size() > 2 && (text.startsWith(u"0x") || text.startsWith(u"0X")))
        text.replace(0, 2, u"$"_qs);
    qint64 value = 0;
    // Any number but 0 is true. A missing key, an empty value or a word such as `yes` does not
    // parse and gives the default.
    return ParseProfileInteger(text, value) ? value != 0 : defaultValue;
}

// The range runs from the header up to, but not including, End. For the lines `[A]`, `x=1`, `[B]`,
// section A has Header 0 and End 2. A negative Header means that there is no such section.
TProfileFile::TRange TProfileFile::FindSection(const QString &section) const
{
    TRange range;
    for (qsizetype i = 0; i < qsizetype(FLines.size()); ++i) {
        const TProfileLine parsed = ParseProfileLine(FLines[size_t(i)].Text);
        if (parsed.Kind != TProfileLine::Section)
            continue;
        // Tested before the name is compared, so that a second header of the same name ends the
        // range too.
        if (range.Header >= 0) {
            range.End = i;
            return range;
        }
        if (Matches(parsed.Name, section))
            range.Header = i;
    }
    if (range.Header >= 0)
        range.End = qsizetype(FLines.size());
    return range;
}

// Gives the first matching line as a position in FLines, which holds until lines are inserted or
// erased before it.
qsizetype TProfileFile::FindKey(const TRange &range, const QString &key) const
{
    for (qsizetype i = range.Header + 1; i < range.End; ++i) {
        const TProfileLine parsed = ParseProfileLine(FLines[size_t(i)].Text);
        if (parsed.Kind == TProfileLine::Entry && Matches(parsed.Name, key))
            return i;
    }
    return -1;
}

// Gives the text without a line end; the caller adds or keeps one. The key ` Name ` with the value
// ` x` becomes `Name=" x"`.
QByteArray TProfileFile::EntryLine(const QString &key, const QString &value)
{
    return (TrimProfileName(key).toString() + u'=' + (NeedsQuotes(value) ? u'"' + value + u'"' : value))
        .toUtf8();
}

// Rebuilds the list in one pass, so a long list does not shift the later lines for each key. With
// the prefix `Item` and the values a and b, the lines `Item0=x` and `Item5=y` become `Item0=a` and
// `Item1=b`.
void TProfileFile::WriteNumberedList(const QString &section, const QString &prefix, const QStringList &values)
{
    const TRange range = FindSection(section);
    // The first WriteString creates the section and the others add to it. An empty list creates
    // nothing.
    if (range.Header < 0) {
        for (qsizetype n = 0; n < values.size(); ++n)
            WriteString(section, prefix + QString::number(n), values.at(n));
        return;
    }
    FIndexed = false;
    const QString foldedPrefix = Fold(prefix);
    // Each numbered key's first line is written over; numbers beyond the list go, as does every
    // line of a key read by another line before it; new keys follow the section's last key.
    std::vector<bool> written(size_t(values.size()), false);
    std::vector<TLine> lines;
    lines.reserve(FLines.size() + size_t(values.size()));
    qsizetype lastEntry = -1; // in lines
    const auto at = [this](qsizetype i) -> TLine & { return FLines[size_t(i)]; };
    // Lines are moved out, leaving emptied ones in FLines until it is replaced at the end. Nothing
    // in between may search FLines.
    for (qsizetype i = 0; i < range.Header + 1; ++i)
        lines.push_back(std::move(at(i)));
    // With no key in the section, new ones go right behind the header.
    lastEntry = qsizetype(lines.size()) - 1;
    for (qsizetype i = range.Header + 1; i < range.End; ++i) {
        TLine &line = at(i);
        const TProfileLine parsed = ParseProfileLine(line.Text);
        if (parsed.Kind == TProfileLine::Entry) {
            // Keys that are not numbered give -1, fail both tests below and are kept.
            const qint64 n = NumberedIndex(DecodeUtf8(parsed.Name), foldedPrefix);
            if (n >= values.size()) {
                FModified = true;
                continue;
            }
            if (n >= 0 && !written[size_t(n)]) {
                written[size_t(n)] = true;
                QByteArray entry = EntryLine(prefix + QString::number(n), values.at(n));
                // An entry that already reads the same is left alone, so writing an unchanged list
                // does not cause the file to be saved.
                if (entry != line.Text) {
                    line.Text = std::move(entry);
                    FModified = true;
                }
            }
            // This is where the line is about to land in the new list; its old position no longer
            // fits once lines have been dropped.
            lastEntry = qsizetype(lines.size());
        }
        lines.push_back(std::move(line));
    }
    std::vector<TLine> added;
    for (qsizetype n = 0; n < values.size(); ++n)
        if (!written[size_t(n)])
            added.push_back({EntryLine(prefix + QString::number(n), values.at(n)), FNewLineEnd});
    if (!added.empty()) {
        FModified = true;
        // Without a line end here, the first added entry would run on from this line.
        if (lines[size_t(lastEntry)].End.isEmpty())
            lines[size_t(lastEntry)].End = FNewLineEnd;
        lines.insert(lines.begin() + lastEntry + 1, std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
    }
    for (qsizetype i = range.End; i < qsizetype(FLines.size()); ++i)
        lines.push_back(std::move(at(i)));
    FLines = std::move(lines);
}

void TProfileFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    FIndexed = false;
    const QByteArray entry = EntryLine(key, value);
    TRange range = FindSection(section);
    if (range.Header < 0) {
        // The file may stop without a line end, and the new header must start on a line of its
        // own.
        if (!FLines.empty() && FLines.back().End.isEmpty())
            FLines.back().End = FNewLineEnd;
        FLines.push_back({(u'[' + TrimProfileName(section).toString() + u']').toUtf8(), FNewLineEnd});
        FLines.push_back({entry, FNewLineEnd});
        FModified = true;
        return;
    }
    const qsizetype at = FindKey(range, key);
    if (at >= 0) {
        // The whole line is compared, so `Name = a` is rewritten as `Name=a` even when the value
        // is the same.
        if (FLines[size_t(at)].Text != entry) {
            FLines[size_t(at)].Text = entry;
            FModified = true;
        }
        return;
    }
    // A new key goes behind the last key of its section (or right behind the header), so that
    // blank lines and comments before the next section stay where they are.
    qsizetype after = range.Header;
    for (qsizetype i = range.Header + 1; i < range.End; ++i)
        if (ParseProfileLine(FLines[size_t(i)].Text).Kind == TProfileLine::Entry)
            after = i;
    if (FLines[size_t(after)].End.isEmpty())
        FLines[size_t(after)].End = FNewLineEnd;
    FLines.insert(FLines.begin() + after + 1, TLine{entry, FNewLineEnd});
    FModified = true;
}

void TProfileFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Removes every section of that name, so that a repeated one does not come to be read instead.
// Comments and blank lines go with the section, up to the next header. Lines before the first
// header stay.
void TProfileFile::EraseSection(const QString &section)
{
    FIndexed = false;
    std::vector<TLine> kept;
    kept.reserve(FLines.size());
    bool erasing = false;
    for (TLine &line : FLines) {
        const TProfileLine parsed = ParseProfileLine(line.Text);
        if (parsed.Kind == TProfileLine::Section)
            erasing = Matches(parsed.Name, section);
        if (!erasing)
            kept.push_back(std::move(line));
    }
    // The moved-from lines still count in FLines, so the sizes differ exactly when something was
    // left out.
    FModified = FModified || kept.size() != FLines.size();
    FLines = std::move(kept);
}

void TProfileFile::EraseKey(const QString &section, const QString &key)
{
    FIndexed = false;
    TRange range = FindSection(section);
    if (range.Header < 0)
        return;
    // Every line of the key, so that no repeated one comes to be read in its place.
    for (qsizetype at = FindKey(range, key); at >= 0; at = FindKey(range, key)) {
        FLines.erase(FLines.begin() + at);
        // The section is now one line shorter. With the old End the search would run on past it
        // and could erase a key of the next section.
        --range.End;
        FModified = true;
    }
}

// from must not be negative, since keys that are not numbered give -1 and would then be erased as
// well. With from at 2, `Item0` and `Item1` stay while `Item2` and `Item10` go.
void TProfileFile::EraseNumberedKeys(const QString &section, const QString &prefix, qsizetype from)
{
    FIndexed = false;
    const TRange range = FindSection(section);
    if (range.Header < 0)
        return;
    const QString foldedPrefix = Fold(prefix);
    qsizetype end = range.End;
    for (qsizetype i = range.Header + 1; i < end;) {
        const TProfileLine parsed = ParseProfileLine(FLines[size_t(i)].Text);
        if (parsed.Kind == TProfileLine::Entry &&
            NumberedIndex(DecodeUtf8(parsed.Name), foldedPrefix) >= from) {
            // The next line moves into this place, so i stays and the end comes one closer.
            FLines.erase(FLines.begin() + i);
            --end;
            FModified = true;
        } else {
            ++i;
        }
    }
}

// A UTF-8 file that was not changed comes back byte for byte, mixed line ends and a missing last
// one included.
QByteArray TProfileFile::Serialize() const
{
    QByteArray bytes;
    if (FBom)
        bytes += "\xEF\xBB\xBF";
    for (size_t i = 0; i < FLines.size(); ++i) {
        const TLine &line = FLines[i];
        bytes += line.Text;
        bytes += line.End;
        // A lone CR followed by an empty line that ends with LF would read as one CR LF, and the
        // empty line would be lost: end that line with CR LF instead.
        if (line.End == "\r" && i + 1 < FLines.size() && FLines[i + 1].Text.isEmpty() &&
            FLines[i + 1].End.startsWith('\n'))
            bytes += '\n';
    }
    return bytes;
}

void TProfileFile::Save()
{
    const QString message = Pulmek::tr("Cannot write to %1").arg(QDir::toNativeSeparators(FFileName));
    // Comes before the test for changes, so saving such a file throws even when nothing was
    // modified. The shift turns bytes into MiB: 1048576 gives 1.
    if (FTooLarge)
        throw EPulmekError(WithReason(
            message, Pulmek::tr("it is larger than %1 MiB and was not read whole").arg(MaxFileSize >> 20)));
    if (!FModified)
        return;
    const QFileInfo info(FFileName);
    if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath())) {
        // Taken at once, because the file queries below may overwrite errno.
        const int error = errno;
        // A folder on the way that is a file: the system says "exists", the user needs to know
        // that it is no folder.
        const QFileInfo parent(info.absolutePath());
        throw EPulmekError(
            WithReason(message, qt_error_string(parent.exists() && !parent.isDir() ? ENOTDIR : error)));
    }
    TSafeFileWriter file(FFileName, message, message);
    file.Write(Serialize());
    file.Commit();
    // Reached when the write has gone through. If an exception leaves earlier, the changes stay
    // marked and a later Save tries again.
    FModified = false;
}
