#pragma once

#include "dialogs/kit/kv_dialog.h"

#include <cstdint>
#include <functional>

class CCommentBox;
class QLineEdit;

// Rollback: shows which file version the file goes back to and asks for a comment. OK runs the
// rollback action with the comment; the dialog closes only when the action reports success, so a
// refused or failed rollback keeps the typed comment for another try. User-interface thread.
class CDialogRollback : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 421;
    static constexpr int MaxCommentLength = 1600;
    using RollbackAction = std::function<bool(const QString& comment)>;

    CDialogRollback(const QString& filePath, uint64_t version, RollbackAction rollback, QWidget* parent);

    // "File <path> at version <version>", as the dialog shows it.
    static QString InformationText(const QString& filePath, uint64_t version);

private:
    void OnOK();

    RollbackAction m_rollback;
    CCommentBox* m_comment = nullptr;
};
