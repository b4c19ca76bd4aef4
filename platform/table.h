#pragma once

#include <cstddef>

// Whether each row of a table of rows named by an enum (a row's Id) stands at its enum's value:
// such a table is indexed by the enum, and a row put in the wrong place would give another's.
template <typename Table> constexpr bool RowsInOrder(const Table &table)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (size_t(table[i].Id) != i)
            return false;
    return true;
}
