#pragma once

#include <QObject>

class QMenu;

// The menu characters of the program's menus: a typed character that follows "&" in several items of
// an open menu runs the first of them by position, as a character that one item carries runs that
// item, instead of moving the selection from one of them to the next. Disabled and hidden items do not
// count. A character no enabled item carries gets the menu's own handling. A typed key reaches the open menu,
// and so this filter, as a key press after the shortcut override, which the menu leaves unaccepted for
// letters.
//
// Installed on a menu, the object is the menu's child and ends with it. User-interface thread only.
class CMenuMnemonics : public QObject
{
    Q_OBJECT
public:
    static void Install(QMenu& menu);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CMenuMnemonics(QMenu& menu);
};
