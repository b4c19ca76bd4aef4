#include "platform/collation.h"

#include <QLocale>

QLocale CollationLocale()
{
    for (const char *variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        QString name = qEnvironmentVariable(variable);
        if (name.isEmpty())
            continue;
        // "de_DE.UTF-8@euro": the language and country are what the order depends on.
        for (QChar end : {u'.', u'@'})
            if (const qsizetype at = name.indexOf(end); at >= 0)
                name.truncate(at);
        if (name.isEmpty() || name == u"C" || name == u"POSIX")
            return QLocale::c();
        return QLocale(name);
    }
    return QLocale::c();
}

TLocaleCollator::TLocaleCollator() : FCollator(CollationLocale())
{
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
    // The C locale compares without regard to case, but its sort keys are the plain UTF-8 bytes.
    FSortKeys = FCollator.locale().language() != QLocale::C;
}

int TLocaleCollator::Compare(const QString &a, const QString &b) const
{
    return FCollator.compare(a, b);
}

bool TLocaleCollator::Less(const QString &a, const QByteArray &aBytes, const QString &b,
                           const QByteArray &bBytes) const
{
    const int order = FCollator.compare(a, b);
    if (order != 0)
        return order < 0;
    return aBytes < bBytes;
}
