#pragma once

#include "dialogs/kit/kv_dialog.h"
#include "foundation/request_item_records.h"

class QListWidget;

// Links: the projects that share an item, one sorted line per share link ("(Deleted in this project)"
// after a project where the item was deleted), or the item's own project when it has no links. It only
// shows what its opener read. User-interface thread.
class CDialogLinks : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 288;

    CDialogLinks(const QString& itemPath, const CShareLinkArray& links, QWidget* parent);

    QStringList Lines() const;

private:
    QListWidget* m_list = nullptr;
};
