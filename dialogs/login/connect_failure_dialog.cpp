/*
 * Builds a small message box whose text and help topic are set after construction through
 * SetMessage. The link reads the stored topic only when it is activated, so a topic set after the
 * constructor has run is the one that opens.
 */
#include "dialogs/login/connect_failure_dialog.h"

#include "mainwindow/main_frame.h"
#include "mainwindow/ui_services.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

CDlgFaq::CDlgFaq(QWidget* parent)
    : CKVDialog(TemplateId, QSize(300, 87), parent)
{
    m_message = Add<QPlainTextEdit>(1407, 7, 7, 286, 30);
    m_message->setReadOnly(true);
    Add<QLabel>(0, 7, 49, 128, 8, QStringLiteral("To resolve this problem, please click"));
    auto* link = Add<QLabel>(1529, 136, 49, 24, 8, QStringLiteral("<a href=\"help\">here.</a>"));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, [this] {
        // With no frame instance or no help service the click does nothing, and the dialog stays
        // open.
        CMainFrame* frame = CMainFrame::Instance();
        if (frame != nullptr && frame->Services().help != nullptr)
            frame->Services().help->ShowHelpTopic(m_helpTopic);
    });
    auto* ok = MakeButton(1, QStringLiteral("OK"), true);
    Place(ok, 123, 66, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CDlgFaq::SetMessage(const QString& message, int helpTopic)
{
    m_message->setPlainText(message);
    m_helpTopic = helpTopic;
}
