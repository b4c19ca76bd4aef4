#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <array>
#include <optional>

#include "generation/generator.h"

// A run driven from the command line: templates from files, an optional fixed date, and a
// progress line on standard error when that is a terminal.
class TCliRun : public TPageGenerator
{
public:
    void SetTemplate(TTemplate which, const QStringList &lines) { FTemplates[size_t(which)] = lines; }
    void SetBaseDir(const QString &dir) { FBaseDir = dir; }
    void SetEncode(bool encode) { FEncode = encode; }
    void SetDate(const QDate &date) { FDate = date; }
    void SetShowProgress(bool show) { FShowProgress = show; }

    // Runs the walk to its end and returns the page.
    const TLineList &Generate();

    QStringList TemplateLines(TTemplate which) const override { return FTemplates[size_t(which)]; }
    void SetFolderLabelText(const QString &text) override { FCurrentFolder = text; }
    void SetStartCaption(const QString &) override {}
    void ProcessPendingEvents() override;
    QDate LocalDate() const override { return FDate ? *FDate : TPageGenerator::LocalDate(); }

private:
    void ShowProgress();
    void ClearProgress();

    std::array<QStringList, 5> FTemplates;
    std::optional<QDate> FDate;
    QString FCurrentFolder;
    bool FShowProgress = false;
    bool FProgressShown = false;
    QElapsedTimer FProgressTimer;
};
