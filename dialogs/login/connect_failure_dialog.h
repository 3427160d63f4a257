#pragma once

#include "dialogs/kit/kv_dialog.h"

class QPlainTextEdit;

// Shows why a connection failed, with a link ("here.") to the help topic that explains how to resolve it.
class CDlgFaq : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 570;

    explicit CDlgFaq(QWidget* parent);
    void SetMessage(const QString& message, int helpTopic);

private:
    QPlainTextEdit* m_message = nullptr;
    int m_helpTopic = 0;
};
