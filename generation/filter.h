#pragma once

#include <QString>
#include <memory>

#include "generation/shape.h"

class TLinkResults;

// A scheme's Filter, read: which bookmarks go on the page. Terms, each a test of a bookmark:
//   tag:NAME            one of its tags is NAME (without regard to case)
//   folder:PATH         its folder, or a folder above it, is PATH below the base ("/" between
//                       titles; * and ? stand for any text and any one character within a title)
//   host:HOST           its URL's host is HOST (* and ? as above, across dots)
//   url:URL             its URL is URL (* and ? as above)
//   added>=DATE         added on or after the day (YYYY-MM-DD, UTC; also >, <, <=, =);
//   modified>=DATE      the same of its last change; a bookmark without the time is not
//   status:STATUS       its link was found to be STATUS (ok, redirect, gone, error, unreachable,
//                       unchecked; dead: gone or unreachable) by the check of links before the page
//   WORD                its title or URL holds WORD (without regard to case)
// A value with blanks is quoted ("..."; \" and \\ within). Terms side by side must all hold; OR
// between them lets either; "-" before a term turns it round; parentheses group. Raises
// EPulmekError naming the place of what cannot be read; an empty filter is none (null).
// links: what the status: terms read, once the links are checked; none: every link unchecked.
std::shared_ptr<const TBookmarkFilter> ReadFilter(const QString &text,
                                                  std::shared_ptr<const TLinkResults> links = nullptr);
