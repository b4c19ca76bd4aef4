#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>
#include <span>
#include <vector>

#include "generation/placeholders.h"
#include "sources/walkstep.h"

// Replaces every occurrence of token in every line, the leftmost first. After each replacement the
// search starts again where a new occurrence could first begin, so text formed by the inserted value
// together with its neighbours is replaced too. When the value itself holds the token (a folder
// named $title0, a URL holding $url), the search goes on behind the inserted value instead, so that
// the replacement always ends. An empty token changes nothing.
void ReplaceInLines(QStringList &lines, const QString &token, const QString &value);
// Where the plain rule gives way, in replacements within one line and in the line's length.
// Both keep the worst case of one line near a tenth of a second.
inline constexpr qsizetype ReplaceStepLimit = 4096;
inline constexpr qsizetype ReplaceLengthLimit = 64 * 1024;
// The same with other bounds in place of those two. The fuzz target uses small ones, so that it
// reaches them often and each input stays cheap.
void ReplaceInLines(QStringList &lines, const QString &token, const QString &value, qsizetype stepLimit,
                    qsizetype lengthLimit);

// The escaping of EncodeText: the nine characters of the table become HTML entities, everything
// else, "&" and '"' included, is copied.
QString EscapeEntities(const QString &text);

// The escaping for markup, whatever the encode setting: "&", "<", ">", '"' and "'" become
// "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;", every other character stays as it is.
QString EscapeHtml(const QString &text);

// Expands a template's lines: the placeholders firstTokens (first match in their order wins where
// one begins another) are put in as they are, in one scan; then each of passTokens is replaced by
// ReplaceInLines in turn over the text between them. A line that holds none of firstTokens is
// expanded exactly as the passes alone do it. Each token's value stands at its index.
QStringList ExpandTemplate(const QStringList &lines, std::span<const QString> firstTokens,
                           std::span<const QString> firstValues, std::span<const QString> passTokens,
                           std::span<const QString> passValues);
// A template's lines expanded with the value of each placeholder it knows, its placeholders put in
// as PlaceholdersOf(which) says; more tokens (the ${...} of its fields) are put in first with them.
using TPlaceholderValues = std::array<QString, PlaceholderCount>;
QStringList ExpandTemplate(TTemplate which, const QStringList &lines, const TPlaceholderValues &values,
                           const QStringList &moreTokens = {}, std::span<const QString> moreValues = {});

// How a text is escaped on its way into a block: not at all, as EscapeEntities does it, or as
// EscapeHtml does it.
enum class TEscape : unsigned char
{
    None,
    Entities,
    Html,
};

// Bytes with room behind them: sixteen bytes may be read and written past the end at any time, so
// that short pieces are copied sixteen bytes at a time, without a call.
class TPaddedBytes
{
public:
    static constexpr qsizetype Padding = 16;
    TPaddedBytes() = default;
    explicit TPaddedBytes(QByteArrayView bytes) { Assign(bytes); }
    TPaddedBytes(const TPaddedBytes &other) : TPaddedBytes(other.View()) {}
    TPaddedBytes(TPaddedBytes &&) = default;
    TPaddedBytes &operator=(const TPaddedBytes &other)
    {
        if (this != &other)
            Assign(other.View());
        return *this;
    }
    TPaddedBytes &operator=(TPaddedBytes &&) = default;

    char *data() { return FData.get(); }
    const char *data() const { return FData.get(); }
    qsizetype size() const { return FSize; }
    QByteArrayView View() const { return {FData.get(), FSize}; }
    // What stands behind the old end is undefined.
    void resize(qsizetype size)
    {
        if (size > FCapacity)
            Grow(size);
        FSize = size;
    }
    void truncate(qsizetype size) { FSize = std::min(size, FSize); }
    void Assign(QByteArrayView bytes)
    {
        resize(bytes.size());
        if (!bytes.isEmpty())
            std::copy_n(bytes.data(), bytes.size(), FData.get());
    }
    void Append(QByteArrayView bytes)
    {
        const qsizetype at = FSize;
        resize(at + bytes.size());
        if (!bytes.isEmpty())
            std::copy_n(bytes.data(), bytes.size(), FData.get() + at);
    }

private:
    void Grow(qsizetype size);

    std::unique_ptr<char[]> FData;
    qsizetype FSize = 0;
    qsizetype FCapacity = 0;
};

// Copies size bytes from a padded block to one with room for sixteen more, sixteen at a time;
// returns the end of what was written.
inline char *CopyPadded(char *to, const char *from, qsizetype size)
{
#ifdef __SSE2__
    for (qsizetype i = 0; i < size; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)));
    return to + size;
#else
    return std::copy_n(from, size, to);
#endif
}

// Appends the UTF-8 of text, escaped as asked, to out; false, with out as far as it got, when the
// text holds a "$". The same bytes as the escaping function's text made UTF-8, in one pass: plain
// ASCII goes eight characters at a time.
bool AppendEscapedUtf8(QStringView text, TEscape escape, QByteArray &out);
// The same written over out from at on, what stood there and behind it dropped.
bool WriteEscapedUtf8(QStringView text, TEscape escape, QByteArray &out, qsizetype at);
bool WriteEscapedUtf8(QStringView text, TEscape escape, TPaddedBytes &out, qsizetype at);
// The length of the UTF-8 of text escaped as asked; -1 where it holds a "$" or a UTF-16 surrogate
// (which the passes, or the UTF-8 of a whole page, treat their own way).
qsizetype EscapedUtf8Size(QStringView text, TEscape escape);
// Writes that UTF-8 at to, and returns its end; for a text EscapedUtf8Size() measured.
char *WriteEscapedUtf8To(char *to, QStringView text, TEscape escape);

// A template split once at its placeholders, to put each block together from the pieces instead
// of replacing placeholder after placeholder in a copy. Each pass replaces one placeholder
// everywhere, and a later pass also acts on what an earlier one inserted. When no "$" stands in
// the template outside the placeholders it knows and no value inserted holds one, no pass can
// find anything but the template's own placeholders (every placeholder begins with "$", and none
// begins another but where the longer comes first), so each is simply replaced by its value.
// Otherwise Expand() declines, and the passes must be made.
//
// A block's values are given token by token (the placeholders', then the more tokens'), each
// converted to UTF-8 as it is given: a text of this block alone, escaped on the way, or a string
// that stays the same for many blocks (a folder's path, the date), whose UTF-8 is kept while the
// same string is given. A token the template holds and the block gave no value stands for nothing.
class TSplitTemplate
{
public:
    // Splits the template, when it is not the one split last, at the placeholders the template
    // which knows and at the more tokens given (the ${...} of its fields), whose values follow
    // those of the placeholders.
    void Use(TTemplate which, const QStringList &lines, const QStringList &moreTokens = {});
    // Whether the split template puts in the token (a placeholder's index, or PlaceholderCount and
    // more for the more tokens): only those need a value for Expand().
    bool Uses(size_t token) const { return token < FUsed.size() && FUsed[token]; }
    bool Uses(TPlaceholder placeholder) const { return Uses(size_t(placeholder)); }

    // The next block's value of a token: text, escaped as asked. A text of SharedTextLength or more
    // is not converted here but written into the line as it is given out, so that a long title
    // takes no memory of its own beside its string and the page: it must stay as it is until then.
    void SetText(size_t token, QStringView text, TEscape escape = TEscape::None);
    void SetText(TPlaceholder placeholder, QStringView text, TEscape escape = TEscape::None)
    {
        SetText(size_t(placeholder), text, escape);
    }
    // The next block's value of a token: a string given to block after block.
    void SetLasting(size_t token, const QString &value)
    {
        // The same string as last time (a folder's path, the date): its UTF-8 is at hand.
        if (token < FValues.size()) {
            TValue &kept = FValues[token];
            if (kept.Cached && value.constData() == kept.Last.constData() &&
                value.size() == kept.Last.size()) {
                kept.GivenIn = FBlock;
                kept.Dollar = false;
                return;
            }
        }
        ConvertLasting(token, value);
    }
    void SetLasting(TPlaceholder placeholder, const QString &value)
    {
        SetLasting(size_t(placeholder), value);
    }
    // The next block's value of a placeholder given as its UTF-8, which holds no "$": an icon's URI,
    // shared by many blocks, is not converted for each.
    void PresetUtf8(TPlaceholder placeholder, QByteArray utf8)
    {
        TValue &value = FValues[size_t(placeholder)];
        value.Preset = std::move(utf8);
        value.IsPreset = true;
        value.IsLong = false;
        value.Last = QString();
        value.Cached = false;
        value.Dollar = false;
        value.GivenIn = FBlock;
    }

    // Each line of the block in UTF-8 and without its line end, given as lineOut(size, fill): fill(p)
    // writes the line's size bytes at p, and may write as many as TPaddedBytes::Padding more behind
    // them. False, with nothing given out, where the passes must be made. The values given are for
    // this block alone, whether or not it is expanded.
    template <typename LineOut> bool Expand(LineOut lineOut)
    {
        if (!Prepare())
            return false;
        for (const auto &parts : FParts) {
            qsizetype size = 0;
            for (const TPart &part : parts)
                size += part.Text.size() + (part.Token >= 0 ? FValues[part.Token].Size() : 0);
            lineOut(size, [this, &parts](char *target) {
                for (const TPart &part : parts) {
                    target = CopyPadded(target, part.Text.data(), part.Text.size());
                    if (part.Token >= 0) {
                        const TValue &value = FValues[part.Token];
                        if (value.IsPreset)
                            target = std::copy_n(value.Preset.constData(), value.Preset.size(), target);
                        else if (value.IsLong)
                            target = WriteEscapedUtf8To(target, value.Long, value.LongEscape);
                        else
                            target = CopyPadded(target, value.Utf8.data(), value.Utf8.size());
                    }
                }
            });
        }
        return true;
    }
    // The same with every token's value given at once, each as a string that may stay the same
    // from block to block (what is preset stays so).
    template <typename LineOut> bool Expand(std::span<const QString *const> values, LineOut lineOut)
    {
        for (size_t i = 0; i < values.size() && i < FValues.size(); ++i)
            if (FValues[i].GivenIn != FBlock && Uses(i))
                SetLasting(i, *values[i]);
        return Expand(lineOut);
    }

private:
    // Whether every value the block needs is at hand; ends the block's values either way.
    bool Prepare();
    void ConvertLasting(size_t token, const QString &value);
    struct TValue;
    // The value of token (null beyond the tokens), marked given in this block as UTF-8 of its own,
    // its preset dropped.
    TValue *GiveUtf8(size_t token);

    struct TPart
    {
        TPaddedBytes Text; // UTF-8
        int Token;         // the index of the token behind the text, or -1 at the line's end
    };
    // A token's value: its UTF-8 for the block GivenIn. Utf8 of a lasting value is that of Last,
    // which is held so that its data cannot change. An empty string's data is shared by every
    // empty string: without Cached a value that failed to convert (it held a "$") would pass for an
    // empty one.
    struct TValue
    {
        TPaddedBytes Utf8;
        QByteArray Preset; // given as it is, in place of Utf8 where IsPreset
        bool IsPreset = false;
        // A long text, in place of Utf8 where IsLong: written when the block is given out.
        bool IsLong = false;
        QStringView Long;
        TEscape LongEscape = TEscape::None;
        qsizetype LongSize = 0;
        QString Last;
        quint64 GivenIn = 0;
        bool Cached = false;
        bool Dollar = false; // what was given holds a "$"
        qsizetype Size() const { return IsPreset ? Preset.size() : IsLong ? LongSize : Utf8.size(); }
    };
    TTemplate FWhich = TTemplate::UrlData;
    QStringList FSource;
    QStringList FMoreTokens;
    bool FHave = false;
    bool FSplit = false; // false: the template has a "$" of its own, or a broken surrogate pair
    std::vector<std::vector<TPart>> FParts;
    // By token: the placeholders', then the more tokens'.
    std::vector<unsigned char> FUsed;
    std::vector<int> FUsedTokens;
    std::vector<TValue> FValues = std::vector<TValue>(PlaceholderCount);
    quint64 FBlock = 1; // the block whose values are being given
};
