/*
 * Ends a fuzz run through abort(), which libFuzzer records as a crash, once a property fails; the
 * message arguments are evaluated only then, so Show() costs passing runs nothing.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace fuzzutil {

// Stops the run with a message when a property does not hold.
#define FUZZ_CHECK(cond, ...)                                                                                \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "check failed: %s\n", #cond);                                               \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
            std::fputc('\n', stderr);                                                                        \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// The result is a temporary, so its c_str() is good only within the full expression, such as the
// fprintf call of a check.
inline std::string Show(const QString &text)
{
    // Printable ASCII stays readable except "%" and the backslash, so a literal "%" prints as %25
    // and can't be confused with an encoded byte; a line feed gives %0A, "ä" gives %C3%A4.
    return text.toUtf8().toPercentEncoding(" !\"#$&'()*+,/:;<=>?@[]^_`{|}~").toStdString();
}

} // namespace fuzzutil
