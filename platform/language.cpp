#include "platform/language.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace {

// Removes the translator kept in slot, if any.
void Remove(std::unique_ptr<QTranslator> &slot)
{
    if (slot) {
        QCoreApplication::removeTranslator(slot.get());
        slot.reset();
    }
}

// Replaces the translator kept in slot by one of the file prefix in folder for the locale.
void Install(std::unique_ptr<QTranslator> &slot, const QLocale &locale, const QString &prefix,
             const QString &folder)
{
    Remove(slot);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, prefix, QStringLiteral("_"), folder))
        return;
    QCoreApplication::installTranslator(translator.get());
    slot = std::move(translator);
}

} // namespace

void InstallTranslations(const QLocale &locale)
{
    // The program's own texts are English: a locale that asks for English first loads nothing,
    // even where a later language of its list has a translation.
    const QStringList languages = locale.uiLanguages();
    const bool english = locale.language() == QLocale::English || locale.language() == QLocale::C ||
                         (!languages.isEmpty() && languages.first().startsWith(u"en"));
    // Those installed before, replaced by each call.
    static std::unique_ptr<QTranslator> own, qt;
    if (english) {
        // Qt's texts are English as well, so nothing is looked for: the search for translation
        // files took about 1 ms of every start of pulmek-cli.
        Remove(own);
        Remove(qt);
        return;
    }
    Install(own, locale, QStringLiteral("pulmek"), QStringLiteral(":/i18n"));
    Install(qt, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}
