#pragma once

#include <QString>
#include <QStringList>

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

// The bookmark title: the file name without a final ".url" (in any case).
QString StripUrlExtension(const QString &fileName);
