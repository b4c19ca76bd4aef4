#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "generation/placeholders.h"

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

// The Url Data template split once at its placeholders, to put each block together from the pieces
// instead of making nine replacement passes over a copy. Each pass replaces one placeholder
// everywhere, and a later pass also acts on what an earlier one inserted. When no "$" stands in
// the template outside its placeholders and no value inserted holds one, no pass can find anything
// but the template's own placeholders (every placeholder begins with "$", and none begins
// another), so each is simply replaced by its value. Otherwise Expand() declines, and the passes
// must be made.
class TUrlDataTemplate
{
public:
    // Splits the template, when it is not the one split last, at its placeholders and at the more
    // tokens given (the ${...} of its fields), whose values follow those of the placeholders.
    void Use(const QStringList &lines, const QStringList &moreTokens = {});
    // Whether the template holds the placeholder, so that its value is needed.
    bool Has(TPlaceholder placeholder) const { return FHas[size_t(placeholder)]; }
    // The next block's value of a placeholder given as its UTF-8, which holds no "$": the value in
    // Expand's list is not looked at then (an icon's URI, shared by many blocks, is not converted
    // for each).
    void PresetUtf8(TPlaceholder placeholder, QByteArray utf8)
    {
        const size_t i = size_t(placeholder);
        FValues[i] = std::move(utf8);
        FLastValues[i] = QString();
        FCached[i] = false;
        FPreset[i] = true;
    }
    // Each line of the block in UTF-8 and without its line end, given as lineOut(size, fill): fill(p)
    // writes the line's size bytes at p. False, with nothing given out, where the passes must be
    // made.
    template <typename LineOut> bool Expand(std::span<const QString *const> values, LineOut lineOut)
    {
        if (!Prepare(values))
            return false;
        for (const auto &parts : FParts) {
            qsizetype size = 0;
            for (const TPart &part : parts)
                size += part.Text.size() + (part.Placeholder >= 0 ? FValues[part.Placeholder].size() : 0);
            lineOut(size, [this, &parts](char *target) {
                for (const TPart &part : parts) {
                    target = std::copy_n(part.Text.constData(), part.Text.size(), target);
                    if (part.Placeholder >= 0) {
                        const QByteArray &value = FValues[part.Placeholder];
                        target = std::copy_n(value.constData(), value.size(), target);
                    }
                }
            });
        }
        return true;
    }

private:
    bool Prepare(std::span<const QString *const> values);

    struct TPart
    {
        QByteArray Text; // UTF-8
        int Placeholder; // the index of the placeholder behind the text, or -1 at the line's end
    };
    QStringList FSource;
    QStringList FMoreTokens;
    bool FHave = false;
    bool FSplit = false; // false: the template has a "$" of its own, or a broken surrogate pair
    std::vector<std::vector<TPart>> FParts;
    // By token: the placeholders', then the more tokens'.
    std::vector<bool> FUsed;
    bool FHas[PlaceholderCount] = {};
    std::vector<bool> FPreset = std::vector<bool>(PlaceholderCount);
    // FValues[i] is the UTF-8 of FLastValues[i], which is held so that its data cannot change. An
    // empty string's data is shared by every empty string: without this flag a value that failed
    // to convert (it held a "$") would pass for an empty one.
    std::vector<bool> FCached = std::vector<bool>(PlaceholderCount);
    std::vector<QString> FLastValues = std::vector<QString>(PlaceholderCount);
    std::vector<QByteArray> FValues = std::vector<QByteArray>(PlaceholderCount);
};
