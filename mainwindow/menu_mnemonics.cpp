#include "mainwindow/menu_mnemonics.h"

#include "mainwindow/menu_look.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

// The items of the menu that the character reaches, in position order.
QList<QAction*> ItemsCarrying(const QMenu& menu, QChar typed)
{
    QList<QAction*> items;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->isVisible() && action->isEnabled()
            && MnemonicOf(action->text()) == typed.toLower())
            items << action;
    }
    return items;
}

// The character of a key press that the menu reads as a menu character: a single one typed without
// Control or Meta.
QChar MenuCharacter(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers others = key.modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier);
    if (others != Qt::NoModifier || key.text().size() != 1 || !key.text().front().isPrint())
        return {};
    return key.text().front();
}

} // namespace

CMenuMnemonics::CMenuMnemonics(QMenu& menu)
    : QObject(&menu)
{ }

void CMenuMnemonics::Install(QMenu& menu)
{
    menu.installEventFilter(new CMenuMnemonics(menu));
}

bool CMenuMnemonics::eventFilter(QObject* watched, QEvent* event)
{
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu == nullptr || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const QChar typed = MenuCharacter(static_cast<const QKeyEvent&>(*event));
    const QList<QAction*> items = typed.isNull() ? QList<QAction*>() : ItemsCarrying(*menu, typed);
    // No enabled item carries it: the menu handles the key as always. Even one is run here, as the
    // menu's own search also counts disabled items and would only move the selection onto them.
    if (items.isEmpty())
        return QObject::eventFilter(watched, event);
    // Enter on the selected item runs it as a menu character does: a sub-menu opens, a command runs and
    // every open menu closes.
    menu->setActiveAction(items.front());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &enter);
    return true;
}
