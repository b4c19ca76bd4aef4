#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <optional>

#include "platform/safefile.h"
#include "settings/plainwindow.h"

#include <csignal>

// The signal (SIGINT, SIGTERM, SIGHUP) that asked the run to end, or 0.
inline volatile std::sig_atomic_t Interrupted = 0;

// The text with every control character as "?", so that it cannot act on a terminal.
QString ControlFree(QString text);

// A run driven from the command line: templates from files, an optional fixed date, and a
// progress line on standard error when that is a terminal.
class TCliRun : public TPlainWindow
{
public:
    // The encode setting as the check box gives it.
    void SetEncode(bool encode)
    {
        SetEncodeChecked(encode);
        FEncode = encode;
    }
    void SetDate(const QDate &date) { FDate = date; }
    void SetSettingsFile(const QString &fileName) { FSettingsFile = fileName; }
    QString SettingsFileName() const override { return FSettingsFile; }
    // The example schemes read while the settings file does not exist yet, as the window does.
    void SetExamplesFile(const QString &fileName) { FExamplesFile = fileName; }
    QString ExamplesFileName() const override { return FExamplesFile; }
    void SetShowProgress(bool show) { FShowProgress = show; }

    // Runs the walk to its end, writing the page to out as it is made; out is committed at the end,
    // unless a signal ended the run, or digest is given and holds the digest of the same page (it
    // then receives the new page's). Whether out was committed.
    bool Generate(TSafeFileWriter &out, QByteArray *digest = nullptr);

    void ProcessPendingEvents() override;
    // Names a part of the source that could not be read on standard error, as the run meets it.
    void PartNotRead(const QString &problem) override;
    // Says a source's notice (icons that could not be read) on standard error, once.
    void Noticed(const QString &notice) override;
    QDate LocalDate() const override { return FDate ? *FDate : TPageGenerator::LocalDate(); }

private:
    void ShowProgress();
    void ClearProgress();

    std::optional<QDate> FDate;
    QString FSettingsFile;
    QString FExamplesFile;
    bool FShowProgress = false;
    bool FProgressShown = false;
    QElapsedTimer FProgressTimer;
};
