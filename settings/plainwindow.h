/*
 * Stands in for the window's controls: setters store what the settings code hands over and getters
 * give it back, so that code runs without any widgets. Scheme names and their selection flags sit
 * in two lists matched by index, which are cleared and deleted from together. The current scheme,
 * the base folders and the output are not declared here but come from the base class.
 */
#pragma once

#include <QStringList>
#include <array>

#include "settings/schemesettings.h"

// The window state kept in plain members instead of controls: for pulmek-cli and the tests.
class TPlainWindow : public TSchemeSettings
{
public:
    QStringList TemplateLines(TTemplate which) const override { return FTemplates[size_t(which)]; }
    void SetTemplateLines(TTemplate which, const QStringList &lines) override
    {
        FTemplates[size_t(which)] = lines;
    }
    void SetFolderLabelText(const QString &text) override { FFolderLabel = text; }
    void SetStartCaption(const QString &caption) override { FStartCaption = caption; }
    void ProcessPendingEvents() override {}
    bool EncodeChecked() const override { return FEncodeChecked; }
    void SetEncodeChecked(bool checked) override;
    bool UnixLineBreaksChecked() const override { return FUnixLineBreaks; }
    void SetUnixLineBreaksChecked(bool checked) override { FUnixLineBreaks = checked; }
    void ClearSchemeList() override
    {
        FSchemes.clear();
        FSelected.clear();
    }
    void AddScheme(const QString &name) override;
    qsizetype SchemeCount() const override { return FSchemes.size(); }
    QString SchemeText(qsizetype index) const override { return FSchemes.at(index); }
    void DeleteScheme(qsizetype index) override
    {
        FSchemes.removeAt(index);
        FSelected.removeAt(index);
    }
    bool SchemeSelected(qsizetype index) const override { return FSelected.at(index); }
    void SetSchemeSelected(qsizetype index, bool selected) override;
    // Affects later selections only: flags already set stay, so several entries can remain
    // selected until SetSchemeSelected next selects one.
    void SetSchemeMultiSelect(bool multiple) override { FMultiSelect = multiple; }
    void SetCurrentSchemeLabel(const QString &text) override { FSchemeLabel = text; }
    // No one to ask: answers as a cancelled dialog does.
    QString InputQuery(const QString &, const QString &, const QString &initial) override { return initial; }

    // Read access for front ends and tests.
    const QStringList &Schemes() const { return FSchemes; }
    const QString &SchemeLabel() const { return FSchemeLabel; }
    const QString &FolderLabel() const { return FFolderLabel; }
    const QString &StartCaption() const { return FStartCaption; }
    const QString &CurrentScheme() const { return FCurrentScheme; }
    const QString &BaseDir() const { return FBaseDir; }
    // Reads the base class's FEncode, a separate value from the FEncodeChecked that
    // EncodeChecked() returns.
    bool Encode() const { return FEncode; }
    const TLineList &Output() const { return FOutput; }
    void SetCurrentScheme(const QString &name) { FCurrentScheme = name; }
    void SetBaseDir(const QString &dir) { FBaseDir = dir; }
    const QStringList &MoreBases() const { return FMoreBases; }
    void SetMoreBases(const QStringList &bases) { FMoreBases = bases; }

private:
    // Indexed by the TTemplate value itself with no range check, so those values must stay within
    // 0 to 4.
    std::array<QStringList, 5> FTemplates;
    bool FEncodeChecked = false;
    bool FUnixLineBreaks = false;
    QStringList FSchemes;
    // Entry i belongs to FSchemes[i]. With A, B and C listed and only B selected, the flags are
    // false, true, false; deleting index 0 leaves B selected at index 0.
    QList<bool> FSelected;
    bool FMultiSelect = false;
    QString FSchemeLabel;
    QString FFolderLabel;
    QString FStartCaption = QStringLiteral("&Generate");
};
