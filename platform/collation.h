#pragma once

#include <QByteArray>
#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>
#include <vector>

// The locale that orders text, as POSIX programs choose it: LC_ALL, else LC_COLLATE, else LANG.
QLocale CollationLocale();

// The user's locale comparison without regard to case, in CollationLocale(). Two texts it finds
// equal are ordered by their bytes, so that no two different names ever compare equal and a sorted
// list never has to drop one of them.
class TLocaleCollator
{
public:
    TLocaleCollator();
    // Locale comparison only: negative, zero or positive.
    int Compare(const QString &a, const QString &b) const;
    // Locale comparison, then the bytes to break a tie.
    bool Less(const QString &a, const QByteArray &aBytes, const QString &b, const QByteArray &bBytes) const;

    // Sorts items by Less on the text and bytes that textOf and bytesOf give. The texts are
    // compared as they are, which the locale does fast where they differ early; only in a list long
    // enough that each text is compared many times over, and where the locale's sort keys order
    // texts as its comparison does, each text's key is made once and the keys are compared.
    static constexpr size_t SortKeysFrom = 8192;
    template <typename T, typename TextOf, typename BytesOf>
    void Sort(std::vector<T> &items, TextOf textOf, BytesOf bytesOf) const
    {
        if (!FSortKeys || items.size() < SortKeysFrom) {
            std::sort(items.begin(), items.end(), [&](const T &a, const T &b) {
                return Less(textOf(a), bytesOf(a), textOf(b), bytesOf(b));
            });
            return;
        }
        std::vector<QCollatorSortKey> keys;
        keys.reserve(items.size());
        for (const T &item : items)
            keys.push_back(FCollator.sortKey(textOf(item)));
        std::vector<size_t> order(items.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const int byKey = keys[a].compare(keys[b]);
            return byKey != 0 ? byKey < 0 : bytesOf(items[a]) < bytesOf(items[b]);
        });
        std::vector<T> sorted;
        sorted.reserve(items.size());
        for (size_t i : order)
            sorted.push_back(std::move(items[i]));
        items = std::move(sorted);
    }

private:
    QCollator FCollator;
    bool FSortKeys = false;
};
