#include "dialogs/progress/command_status_dialog.h"

#include "dialogs/kit/dialog_units.h"
#include "operations/progress_runner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

CDialogCommandStatus::CDialogCommandStatus(CCancelable& session, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_status(new QPlainTextEdit(this))
    , m_progress(new QProgressBar(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("d352"));
    setWindowTitle(QStringLiteral("Vortelian Brimvault Keystead Command Status"));
    // Caption and system menu without a close box: only the operation's end closes the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    setModal(true);

    const QFont dialogFont = font();
    setFixedSize(MapDialogSize(dialogFont, QSize(248, 71)));

    m_status->setObjectName(QStringLiteral("c1412"));
    m_status->setReadOnly(true);
    m_status->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_status->setGeometry(MapDialogRect(dialogFont, QRect(7, 7, 234, 26)));

    m_progress->setObjectName(QStringLiteral("c1278"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(MapDialogRect(dialogFont, QRect(7, 37, 234, 8)));
    m_progress->hide();

    m_cancel->setObjectName(QStringLiteral("c1135"));
    m_cancel->setGeometry(MapDialogRect(dialogFont, QRect(99, 50, 50, 14)));
    m_cancel->setDefault(true);
    m_cancel->setAutoDefault(true);
    m_cancel->setFocus();
    connect(m_cancel, &QPushButton::clicked, this, &CDialogCommandStatus::OnCancelButton);
}

CDialogCommandStatus::~CDialogCommandStatus() = default;

bool CDialogCommandStatus::IsShown() const
{
    return isVisible();
}

void CDialogCommandStatus::ShowStatusLine(const QString& text, int /*kind*/)
{
    // Text from the server is shown as it is, never as markup.
    m_status->setPlainText(text);
}

void CDialogCommandStatus::ShowProgress(int percent)
{
    if (percent != 0) {
        m_progress->setValue(percent);
        m_progress->show();
    } else {
        m_progress->hide();
    }
}

void CDialogCommandStatus::CommandDone()
{
    m_closingAllowed = true;
    close();
}

void CDialogCommandStatus::RunModal()
{
    exec();
}

void CDialogCommandStatus::reject()
{
    // Escape arrives here and presses Cancel, as in any dialog with one; the window still waits for the
    // operation's end. The window manager's close is refused before it gets here (closeEvent).
    if (m_closingAllowed)
        QDialog::reject();
    else
        m_cancel->click();
}

void CDialogCommandStatus::closeEvent(QCloseEvent* event)
{
    if (m_closingAllowed)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void CDialogCommandStatus::OnCancelButton()
{
    m_session.SetCancel();
}

CommandStatusViewFactory CDialogCommandStatus::Factory()
{
    return [](CProgressRunner& runner) -> std::unique_ptr<ICommandStatusView> {
        return std::make_unique<CDialogCommandStatus>(runner.GetSession(), QApplication::activeWindow());
    };
}
