#pragma once

#include "commands/item_dialogs.h"
#include "commands/item_lists.h"
#include "connection/repository_info.h"
#include "dialogs/items/item_dialog_texts.h"
#include "dialogs/kit/kv_dialog.h"

#include <functional>

class CDirectoryCache;
class CCommentBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// What the Check In dialog reads beyond the option services: the directory cache (for the proposed
// source), who this client is, the repository's preset comments and the working-folder question.
struct CCheckInDialogServices
{
    CItemDialogServices items;
    CDirectoryCache* cache = nullptr;
    CCheckOutHolder holder;
    CPresetCommentArray presets;
    std::function<bool(const QString& project)> ensureWorkingFolder;
};

// Check In: where the changed files are taken from (proposed from the directory cache, see
// DefaultCheckInSource), the comment typed or picked from the repository's preset comments, and
// whether the files stay checked out or their local copies are removed (never both). Always shown;
// it stores no option. User-interface thread, between operations.
class CDialogCheckIn : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 133;
    static constexpr int MaxCommentLength = 1600;
    CDialogCheckIn(const CCheckInDialogValues& values, CCheckInDialogServices services, QWidget* parent);

    // The values after OK (comment, choices); the local source comes from GetLocalPath.
    CCheckInDialogValues Values() const { return m_values; }
    // The local source of the check in; false when a working folder was needed and none was set.
    bool GetLocalPath(QString& localPath);

private:
    void OnKeepClicked();
    void OnRemoveClicked();
    void OnRecursiveClicked();
    void OnPresetChosen(int index);
    void OnBrowse();
    void OnOK();

    CCheckInDialogValues m_values;
    CCheckInDialogServices m_services;
    QLineEdit* m_source = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_recursive = nullptr;
    QCheckBox* m_override = nullptr;
    QCheckBox* m_keep = nullptr;
    QCheckBox* m_remove = nullptr;
    QComboBox* m_presets = nullptr;
    CCommentBox* m_comment = nullptr;
};
