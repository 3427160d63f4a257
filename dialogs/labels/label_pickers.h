#pragma once

#include "dialogs/kit/kv_dialog.h"
#include "dialogs/labels/label_helper.h"
#include "foundation/shared_records.h"

#include <vector>

class CSortListCtrl;
class CTipStatic;

// Add to Label: lists the items of a project that a label does not hold yet and hands back the indexes
// of those the user selects, top to bottom as listed. With nothing to offer it shows a placeholder row
// and OK stays disabled. It never talks to the server. User-interface thread.
class CDialogAddToLabel : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 173;
    static inline const QString NoCandidatesText
        = QStringLiteral("There are no available subprojects or files");

    explicit CDialogAddToLabel(QWidget* parent);
    void SetCandidates(
        const QString& labelName, const QString& projectText, const CLabelAddCandidateArray& candidates);
    const std::vector<int>& ChosenIndexes() const { return m_chosen; }
    int exec() override;

private:
    void OnSelectionChanged();
    void OnOK();

    CTipStatic* m_prompt = nullptr;
    CSortListCtrl* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    const CLabelAddCandidateArray* m_candidates = nullptr;
    std::vector<int> m_chosen;
};

// Change File Version: lists the versions of a file other than the one a label holds and hands back the
// index of the chosen one. With no other version it shows a placeholder row and OK stays disabled.
class CDialogChangeFileVersion : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 174;
    static inline const QString NoVersionsText = QStringLiteral("There are no other versions of this file");

    explicit CDialogChangeFileVersion(QWidget* parent);
    void SetVersions(const QString& labelName, const QString& fileName, uint64_t currentVersion,
        const CHistoryEntryArray& versions);
    int GetChosenIndex() const { return m_chosen; }
    int exec() override;

private:
    void OnSelectionChanged();
    void OnOK();

    CTipStatic* m_prompt = nullptr;
    CSortListCtrl* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    const CHistoryEntryArray* m_versions = nullptr;
    int m_selectedRow = -1;
    int m_chosen = -1;
};
