#pragma once

#include <QCoreApplication>
#include <QLocale>

// The texts a user reads are English in the code and go through Qt's translation: Pulmek::tr("...")
// in the one context "Pulmek", so that one .ts file per language holds them all.
struct Pulmek
{
    Q_DECLARE_TR_FUNCTIONS(Pulmek)
};

// Installs the translation of the program's texts and of Qt's own (its dialogs' buttons) for the
// locale's languages, in place of those installed before; none for English or a language that has
// no translation. The system's locale follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
void InstallTranslations(const QLocale &locale = QLocale::system());
