#pragma once

#include "connection/repository_info.h"
#include "connection/request_records.h"
#include "dialogs/kit/kv_dialog.h"

class CCommentBox;
class QComboBox;
class QLineEdit;

// Label: applies a new label, with a comment, to the items handed in. The name is sent trimmed; OK is
// enabled only while the trimmed name is not empty. A preset comment of the repository replaces the
// comment when chosen (the box is hidden when the repository has none). OK labels every item in one
// runner operation and ends the dialog with OK only when that succeeded; a failure leaves it open
// with what the user typed (the runner has shown the error).
//
// The command layer's Label command opens it (LabelItems below is its entry). User-interface thread.
class CDialogLabel : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 158;
    static constexpr int MaxNameLength = 255;
    static constexpr int MaxCommentLength = 1600;

    explicit CDialogLabel(QWidget* parent);

    // 0 and nothing changed for an empty list; else the items are copied and 1 returned.
    int SetTargets(const CLabelTargetItemArray& targets);
    const CLabelTargetItemArray& Targets() const { return m_targets; }

private:
    void LoadPresets();
    void OnLabelChange();
    void OnPresetSelected(int index);
    void OnOK();

    QLineEdit* m_name = nullptr;
    CCommentBox* m_comment = nullptr;
    QComboBox* m_presets = nullptr;
    QPushButton* m_ok = nullptr;
    CLabelTargetItemArray m_targets;
    CPresetCommentArray m_presetComments;
};

// The Label command's entry: runs the Label dialog over the items with parent as owner; 1 when it
// ended with OK (the items were labelled), else 0 (also for an empty list).
int LabelItems(const CLabelTargetItemArray& targets, QWidget* parent);

// The item of one history entry for labelling that version (from a label entry when its action is
// the label action).
CLabelTargetItem LabelTargetForVersion(
    const QString& name, uint64_t itemId, uint64_t version, int32_t actionCode, uint64_t entryValue);
