#pragma once

#include <QString>
#include <QStringView>

// HTML's character references, decoded as the HTML standard decodes them: every named reference
// of its list (the legacy ones that stand without a semicolon too, in an attribute value only
// where no letter, digit or "=" follows), and numeric ones in decimal or hexadecimal, their
// semicolon optional. A number that names no character gives U+FFFD; one in 0x80..0x9F the
// Windows-1252 character browsers take it for. Anything else, a lone "&" among it, stays as it
// is. Time linear in the text's length.
QString DecodeHtmlEntities(QStringView text, bool attribute = false);
// The same of a string of its own, decoded in its own memory (handed back as it is where it holds
// no reference).
QString DecodeHtmlEntities(QString &&text, bool attribute = false);
