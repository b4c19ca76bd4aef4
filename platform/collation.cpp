#include "platform/collation.h"

#include <QLocale>

TLocaleCollator::TLocaleCollator() : FCollator(QLocale())
{
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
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
