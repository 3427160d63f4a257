#include "dialogs/kit/unbound_mnemonic_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// An Alt key that would type its character: Alt, with or without Shift, and a printable text.
bool IsUnboundMnemonicKey(const QEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(event);
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return modifiers == Qt::AltModifier && !key.text().isEmpty() && key.text().front().isPrint();
}

} // namespace

CUnboundMnemonicGuard::CUnboundMnemonicGuard(QWidget& window)
    : QObject(&window)
    , m_window(window)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Watch(now); });
}

void CUnboundMnemonicGuard::Watch(QWidget* control)
{
    // Installing the same filter again only moves it to the front of the control's filters.
    if (control != nullptr && control->window() == &m_window)
        control->installEventFilter(this);
}

bool CUnboundMnemonicGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (IsUnboundMnemonicKey(*event)) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
