#include "dialogs/kit/kv_dialog.h"

#include "dialogs/kit/dialog_units.h"
#include "dialogs/kit/unbound_mnemonic_guard.h"
#include "foundation/global_functions.h"
#include "mainwindow/main_frame.h"
#include "platform/app_folders.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <map>

namespace {

// The last rectangle of each dialog kind, by template id.
std::map<int, QRect>& RememberedGeometry()
{
    static std::map<int, QRect> rectangles;
    return rectangles;
}

// A button that a typed blank would press although Enter would not.
bool IsButtonOtherThanDefault(const QWidget* control)
{
    if (const auto* button = qobject_cast<const QPushButton*>(control))
        return !button->isDefault();
    return qobject_cast<const QToolButton*>(control) != nullptr;
}

// The one-line edit of a control, where it has one (an editable combo box has).
QLineEdit* EditOf(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit;
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->lineEdit();
    return nullptr;
}

// A text the user cannot type into, a label's link too: it takes the focus only when the dialog gives
// it.
bool IsReadOnlyText(const QWidget* control)
{
    if (qobject_cast<const QLabel*>(control) != nullptr)
        return true;
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(control))
        return text->isReadOnly();
    return false;
}

bool IsEnter(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

} // namespace

CKVDialog::CKVDialog(int templateId, QSize dialogUnits, QWidget* parent)
    : QDialog(parent)
    , m_templateId(templateId)
{
    setWindowTitle(QString::fromLatin1(AppIdentity::MessageCaption));
    resize(MapDialogSize(font(), dialogUnits));
    new CUnboundMnemonicGuard(*this);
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

void CKVDialog::OpenOnField(QWidget* field)
{
    field->setFocus(Qt::OtherFocusReason);
    if (QLineEdit* edit = EditOf(field))
        edit->selectAll();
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
    if (IsEnter(*event) && event->modifiers().testFlag(Qt::ControlModifier)) {
        PressDefaultButton();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CKVDialog::PressDefaultButton()
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && button->window() == this && button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
    }
}

QWidget* CKVDialog::InitialFocusControl()
{
    QWidget* given = focusWidget();
    if (given != nullptr && !IsButtonOtherThanDefault(given))
        return given;
    for (QWidget* control = nextInFocusChain(); control != this; control = control->nextInFocusChain()) {
        const bool takesTab = (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        if (takesTab && control->isEnabled() && control->isVisibleTo(this) && control->window() == this
            && control->focusProxy() == nullptr && !IsButtonOtherThanDefault(control)
            && !IsReadOnlyText(control))
            return control;
    }
    return nullptr;
}

void CKVDialog::setVisible(bool visible)
{
    if (!visible || m_opened) {
        QDialog::setVisible(visible);
        return;
    }
    m_opened = true;
    // With no control to take it (a question of buttons only, none of them default) the dialog keeps
    // the focus itself: Tab reaches the buttons, a blank presses none.
    QWidget* control = InitialFocusControl();
    (control != nullptr ? control : this)->setFocus(Qt::OtherFocusReason);
    QLineEdit* edit = EditOf(focusWidget());
    const bool selectedByDialog = edit != nullptr && edit->hasSelectedText();
    QDialog::setVisible(true);
    // Showing hands the focus control a Tab focus-in, which selects the whole text of an edit.
    if (edit != nullptr && !selectedByDialog && edit->hasSelectedText()) {
        edit->deselect();
        edit->end(false);
    }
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
