#pragma once

#include <QByteArray>
#include <QCollator>
#include <QLocale>
#include <QString>

// The locale that orders text, as POSIX programs choose it: LC_ALL, else LC_COLLATE, else LANG.
QLocale CollationLocale();

// The user's locale comparison without regard to case, in CollationLocale(). Two texts it
// finds equal are ordered by their bytes, so that no two different names ever compare equal and
// a sorted list never has to drop one of them.
class TLocaleCollator
{
public:
    TLocaleCollator();
    // Locale comparison only: negative, zero or positive.
    int Compare(const QString &a, const QString &b) const;
    // Locale comparison, then the bytes to break a tie.
    bool Less(const QString &a, const QByteArray &aBytes, const QString &b, const QByteArray &bBytes) const;

private:
    QCollator FCollator;
};
