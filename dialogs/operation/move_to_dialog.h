#pragma once

#include "dialogs/kit/kv_dialog.h"

#include <functional>

class CDirectoryCache;
class CProjectPickerTree;
class QLineEdit;
class QPlainTextEdit;

// Move to: the user picks the target project in a project tree and may type a comment; OK hands
// both to the move action and closes only when the action reports success.
class CDialogMoveTo : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 159;

    CDialogMoveTo(CDirectoryCache& cache, const QString& currentProject,
        std::function<bool(const QString& target, const QString& comment)> move, QWidget* parent);

private:
    void OnOk();

    std::function<bool(const QString&, const QString&)> m_move;
    QLineEdit* m_target = nullptr;
    CProjectPickerTree* m_tree = nullptr;
    QPlainTextEdit* m_comment = nullptr;
};
