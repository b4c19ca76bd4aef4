/*
 * Turns page orders and dead-link settings into names and back, both ways through one table per
 * enum.
 */
#include "platform/scheme.h"

namespace {

// Each name stands at its enumerator's value, so reordering the enum means reordering this too.
constexpr std::array<const char *, 4> OrderNames = {"kept", "name", "added", "url"};
constexpr std::array<const char *, 3> DeadLinksNames = {"keep", "mark", "drop"};

template <typename T, size_t N>
std::optional<T> Named(const std::array<const char *, N> &names, const QString &name)
{
    // The index found becomes the enumerator: "DROP" matches "drop" at 2, giving TDeadLinks::Drop.
    for (size_t i = 0; i < names.size(); ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return T(i);
    return std::nullopt;
}

} // namespace

QString PageOrderName(TPageOrder order)
{
    return QString::fromLatin1(OrderNames[size_t(order)]);
}

std::optional<TPageOrder> PageOrderNamed(const QString &name)
{
    return Named<TPageOrder>(OrderNames, name);
}

QString DeadLinksName(TDeadLinks deadLinks)
{
    return QString::fromLatin1(DeadLinksNames[size_t(deadLinks)]);
}

std::optional<TDeadLinks> DeadLinksNamed(const QString &name)
{
    return Named<TDeadLinks>(DeadLinksNames, name);
}
