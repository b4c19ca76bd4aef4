#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

// A profile (INI) file held in memory for reading and editing, read with the same rules as
// ReadProfileString. Edits change only what they name: every other section, key, comment and blank
// line stays where and as it was, and so do the file's line ends (a new file gets LF). Save()
// replaces the file atomically.
class TProfileFile
{
public:
    // Larger files are read as far as this (to the last line end before it) and never written.
    static constexpr qsizetype MaxFileSize = 16 * 1024 * 1024;

    // Reads the file; never fails (a missing or unreadable file reads as empty).
    explicit TProfileFile(QString fileName);
    // A file's text held in memory only, as if read from fileName.
    TProfileFile(QString fileName, QByteArrayView bytes);

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // A number ("0x"/"$" hexadecimal within 32 bits, or signed 32-bit decimal) other than 0 is true;
    // anything else gives the default.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    bool HasKey(const QString &section, const QString &key) const;
    bool HasSection(const QString &section) const { return SectionIndex(section) != nullptr; }
    // Every key that reading can reach, with its section, as the file names them.
    QList<std::pair<QString, QString>> Keys() const;

    // Writes the value so that reading gives it back: a value that reading would change (blanks at
    // either end, a pair of quotes around it) is written between double quotes.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteBool(const QString &section, const QString &key, bool value);
    // Removes every section of that name with all its lines.
    void EraseSection(const QString &section);
    // Removes the key from the first section of that name.
    void EraseKey(const QString &section, const QString &key);
    // Removes from the section the keys prefix + n for every n >= from.
    void EraseNumberedKeys(const QString &section, const QString &prefix, qsizetype from);
    // Writes values as the keys prefix + 0, prefix + 1, ... and removes those numbered beyond them,
    // as WriteString() and EraseNumberedKeys() would, in one pass over the section: a list of
    // 20,000 values takes no longer than reading it.
    void WriteNumberedList(const QString &section, const QString &prefix, const QStringList &values);

    // Replaces the file with the edited text, when it changed; a missing folder for it is made. A
    // failure raises "nach %s kann nicht geschrieben werden" with the file's path and leaves the
    // file as it was.
    void Save();
    // The text Save() writes.
    QByteArray Serialize() const;

private:
    struct TLine
    {
        QByteArray Text; // without its line end
        QByteArray End;  // "\r\n", "\n", "\r", or empty for a last line without one
    };
    // Line range of the first section of that name: its header and the lines up to the next header.
    struct TRange
    {
        qsizetype Header = -1;
        qsizetype End = -1;
    };

    TRange FindSection(const QString &section) const;
    qsizetype FindKey(const TRange &range, const QString &key) const;
    // A line of a key and its value, written so that reading gives the value back.
    static QByteArray EntryLine(const QString &key, const QString &value);
    const QHash<QString, qsizetype> *SectionIndex(const QString &section) const;
    void BuildIndex() const;
    void Parse(QByteArrayView bytes);
    bool Matches(QByteArrayView name, const QString &wanted) const;

    QString FFileName;
    std::vector<TLine> FLines;
    bool FModified = false;
    bool FTooLarge = false;
    bool FBom = false;
    QByteArray FNewLineEnd = "\n";

    // Keys of the first section of each name, first key of each name; built when first read.
    mutable bool FIndexed = false;
    mutable QHash<QString, QHash<QString, qsizetype>> FIndex;
};

// Whether a section header can hold the name, so that reading finds the section again: no "]"
// (it would end the name) and no line break.
bool SectionNameFits(const QString &name);

// "Read Boolean"'s reading of a value as a whole number; false when it is none.
bool ParseProfileInteger(const QString &text, qint64 &value);
