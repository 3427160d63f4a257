#pragma once

#include "dialogs/kit/kv_dialog.h"
#include "foundation/request_item_records.h"

#include <cstdint>

class IHistoryRequests;
class QPlainTextEdit;
class QTreeWidget;

// "Version Details": one version of a file or project, the items its change set modified and the
// change set's comment, which the user may edit. Close (or the close box) asks whether to save a
// changed comment; the dialog ends accepted only when the comment was saved, which tells the opener to
// refresh its history. A save that fails keeps the dialog open with the typed comment. Escape ends it
// without asking. User-interface thread only.
class CDialogVersionDetails : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 293;

    CDialogVersionDetails(const QString& path, uint64_t version, const QString& user, uint64_t actionTime,
        CChangeSetItemArray items, uint64_t changeSetKey, IHistoryRequests& requests, QWidget* parent);

    void OnCloseButton();
    QString CommentText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FillList();
    // True when the dialog may end; accepted tells whether it saved.
    bool SaveCommentIfChanged(bool& saved);

    CChangeSetItemArray m_items;
    uint64_t m_changeSetKey;
    IHistoryRequests& m_requests;
    QPlainTextEdit* m_comment = nullptr;
    QTreeWidget* m_list = nullptr;
};
