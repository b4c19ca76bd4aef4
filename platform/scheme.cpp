#include "platform/scheme.h"

namespace {

constexpr std::array<const char *, 4> OrderNames = {"kept", "name", "added", "url"};

} // namespace

QString PageOrderName(TPageOrder order)
{
    return QString::fromLatin1(OrderNames[size_t(order)]);
}

std::optional<TPageOrder> PageOrderNamed(const QString &name)
{
    for (size_t i = 0; i < OrderNames.size(); ++i)
        if (name.compare(QLatin1String(OrderNames[i]), Qt::CaseInsensitive) == 0)
            return TPageOrder(i);
    return std::nullopt;
}
