#include "dialogs/kit/kv_dialog.h"

#include "dialogs/kit/dialog_units.h"
#include "foundation/global_functions.h"
#include "mainwindow/main_frame.h"
#include "platform/app_folders.h"

#include <QKeyEvent>
#include <QPushButton>

#include <map>

namespace {

// The last rectangle of each dialog kind, by template id.
std::map<int, QRect>& RememberedGeometry()
{
    static std::map<int, QRect> rectangles;
    return rectangles;
}

} // namespace

CKVDialog::CKVDialog(int templateId, QSize dialogUnits, QWidget* parent)
    : QDialog(parent)
    , m_templateId(templateId)
{
    setWindowTitle(QString::fromLatin1(AppIdentity::MessageCaption));
    resize(MapDialogSize(font(), dialogUnits));
}

void CKVDialog::ForgetRememberedGeometry()
{
    RememberedGeometry().clear();
}

QString CKVDialog::ControlName(int id)
{
    return QStringLiteral("c%1").arg(id);
}

void CKVDialog::NameControl(QWidget* control, int id)
{
    control->setObjectName(ControlName(id));
}

void CKVDialog::RequestHelp()
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->ShowHelpForDialog(HelpDialogId(), HelpPage());
}

QPushButton* CKVDialog::MakeButton(int id, const QString& text, bool isDefault)
{
    auto* button = new QPushButton(text, this);
    NameControl(button, id);
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    return button;
}

void CKVDialog::Place(QWidget* control, int x, int y, int width, int height)
{
    control->setGeometry(MapDialogRect(font(), QRect(x, y, width, height)));
}

int CKVDialog::ShowMessage(const QString& text, unsigned style)
{
    return CGlobalFunctions::ShowMessageBox(this, text, style, 0);
}

void CKVDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        RequestHelp();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CKVDialog::showEvent(QShowEvent* event)
{
    if (!m_placed) {
        m_placed = true;
        const auto found = RememberedGeometry().find(m_templateId);
        if (found != RememberedGeometry().end())
            setGeometry(found->second);
    }
    QDialog::showEvent(event);
}

void CKVDialog::done(int result)
{
    if (isVisible())
        RememberedGeometry()[m_templateId] = geometry();
    QDialog::done(result);
}
