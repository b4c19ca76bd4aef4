/*
 * Turns the charset label of a web page into the way its bytes are to be decoded. WebCharset trims
 * and lowercases the label, then walks a constant table row by row, and HasLabel looks for it
 * among the blank-separated labels of each row. The first row that has it gives both parts of the
 * answer, a kind and, for the system's decoders, a name. Nothing is kept between calls, so they
 * may come in any order.
 */
#include "sources/charsets.h"

#include <QByteArray>
#include <cstring>

namespace {

// One encoding and its labels, blank-separated.
struct TEncodingLabels
{
    // Refused is an answer of its own: its labels are known, and a caller can tell them from a
    // label that no row has, which gives Unknown.
    TWebCharset::TKind Kind;
    // Set for System rows and null for the others, whose kind says enough. It is often not the
    // label itself: "euc-kr" gives "windows-949" and "big5" gives "Big5-HKSCS". It points to a
    // string literal, so the result may be kept after the call.
    const char *Name;
    // Labels must be in lower case, since the wanted label is lowercased before it is compared.
    // Where a list runs over several literals, each but the last ends in a blank; without it the
    // labels on both sides of the break would join into one and neither would be found.
    const char *Labels;
};

// The label table of the encoding standard, each encoding under the name the system's decoders
// (ICU) know it by. UTF-16 stands for UTF-8 in a <meta>, as the HTML standard reads it there.
// The "replacement" encoding (ISO-2022-KR, HZ...) and ISO-2022-JP switch between byte sets by
// escapes: their bytes of "<" and ">" may stand inside other characters, and tags could not be
// found by their bytes.
const TEncodingLabels Table[] = {
    {TWebCharset::Utf8, nullptr,
     "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8 "
     "unicodefffe utf-16be csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {TWebCharset::Windows1252, nullptr,
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 "
     "iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252 x-user-defined"},
    {TWebCharset::System, "IBM866", "866 cp866 csibm866 ibm866"},
    {TWebCharset::System, "ISO-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {TWebCharset::System, "ISO-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {TWebCharset::System, "ISO-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {TWebCharset::System, "ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {TWebCharset::System, "ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
     "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {TWebCharset::System, "ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
     "iso_8859-7:1987 sun_eu_greek"},
    {TWebCharset::System, "ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual csiso88598i iso-8859-8-i logical"},
    {TWebCharset::System, "ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {TWebCharset::System, "ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {TWebCharset::System, "ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {TWebCharset::System, "ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {TWebCharset::System, "ISO-8859-16", "iso-8859-16"},
    {TWebCharset::System, "KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {TWebCharset::System, "KOI8-U", "koi8-ru koi8-u"},
    {TWebCharset::System, "macintosh", "csmacintosh mac macintosh x-mac-roman x-mac-system"},
    {TWebCharset::System, "windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {TWebCharset::System, "windows-1250", "cp1250 windows-1250 x-cp1250"},
    {TWebCharset::System, "windows-1251", "cp1251 windows-1251 x-cp1251"},
    {TWebCharset::System, "windows-1253", "cp1253 windows-1253 x-cp1253"},
    {TWebCharset::System, "windows-1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254"},
    {TWebCharset::System, "windows-1255", "cp1255 windows-1255 x-cp1255"},
    {TWebCharset::System, "windows-1256", "cp1256 windows-1256 x-cp1256"},
    {TWebCharset::System, "windows-1257", "cp1257 windows-1257 x-cp1257"},
    {TWebCharset::System, "windows-1258", "cp1258 windows-1258 x-cp1258"},
    {TWebCharset::System, "x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    // Legacy Mac charsets beyond the standard's, as older Mac exporters label them.
    {TWebCharset::System, "x-mac-greek", "x-mac-greek"},
    {TWebCharset::System, "x-mac-turkish", "x-mac-turkish"},
    {TWebCharset::System, "x-mac-centraleurroman", "x-mac-centraleurroman x-mac-ce"},
    {TWebCharset::System, "GBK",
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {TWebCharset::System, "gb18030", "gb18030"},
    {TWebCharset::System, "Big5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {TWebCharset::System, "EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {TWebCharset::System, "Shift_JIS",
     "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {TWebCharset::System, "windows-949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
     "windows-949"},
    {TWebCharset::Refused, nullptr,
     "csiso2022jp iso-2022-jp csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
};

// Compares whole labels, not parts of them, and expects the label already trimmed and in lower
// case. A label with a blank inside matches nothing, as the list is cut at its blanks.
bool HasLabel(const char *labels, const QByteArray &label)
{
    for (const char *at = labels; *at;) {
        // The last label has no blank after it, so its length runs to the terminating NUL.
        const char *end = std::strchr(at, ' ');
        const size_t length = end ? size_t(end - at) : std::strlen(at);
        // The lengths are compared first, so that a label does not match one it merely begins:
        // "iso-8859-1" has 10 bytes and passes over "iso-8859-10" with its 11. It also keeps
        // memcmp within the bytes of both.
        if (length == size_t(label.size()) && std::memcmp(at, label.constData(), length) == 0)
            return true;
        if (!end)
            break;
        at = end + 1;
    }
    return false;
}

} // namespace

// The name returned comes from the table, never from the page's own spelling: " Latin1 " becomes
// "latin1", is found in the second row and gives Windows1252 with a null name.
TWebCharset WebCharset(QByteArrayView label)
{
    // Blanks at either end do not count, nor does case (of ASCII letters).
    const QByteArray wanted = label.trimmed().toByteArray().toLower();
    // A missing label, or one of blanks alone, is Unknown, the same as one the table lacks.
    if (wanted.isEmpty())
        return {};
    for (const TEncodingLabels &encoding : Table)
        if (HasLabel(encoding.Labels, wanted))
            return {encoding.Kind, encoding.Name};
    return {};
}
