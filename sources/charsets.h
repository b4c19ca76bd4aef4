#pragma once

#include <QByteArrayView>

// What a charset label in a web page's <meta> stands for, by the label table of the web's
// encoding standard (the labels browsers know, matched without regard to case and blanks at
// either end), with the legacy Mac labels exporters write beside it ("x-mac-system").
struct TWebCharset
{
    enum TKind
    {
        Unknown,     // no label of the table
        Utf8,        // also what a UTF-16 label in a <meta> stands for: such a page read it in ASCII
        Windows1252, // also ISO-8859-1, ASCII and x-user-defined, as browsers read them
        System,      // a charset of the system's decoders, named by Name
        Refused,     // an encoding whose bytes of ASCII stand for other characters too
    };
    TKind Kind = Unknown;
    const char *Name = nullptr; // System: the name the system's decoders know it by
};

TWebCharset WebCharset(QByteArrayView label);
