#pragma once

#include <QIcon>
#include <QObject>

#include <map>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;
struct MenuResourceItem;

// The actions of the program's commands, built from the resource tables. Each command id has one main
// action (menu bar, toolbar and accelerator share it); a context menu's item that shows another text
// gets an action of its own for the same id. Every action of an id is enabled, checked and renamed
// together, and triggering any of them reports the id (CommandTriggered). User-interface thread only.
class CCommandActions : public QObject
{
    Q_OBJECT
public:
    // owner parents the main actions, so that their accelerators work anywhere in its window.
    explicit CCommandActions(QWidget* owner);

    // The main action of a command, made on first use from the menu, string and icon tables.
    QAction* Action(int id);
    // Every action of a command (the main one first); empty when none was made.
    std::vector<QAction*> Actions(int id) const;
    std::vector<int> CommandIds() const;

    // Replaces the text of every action of the command (when text is not null) and, when an icon is
    // given, its icon. A command with no action yet gets its main action.
    void SetCommandItem(const QString* text, int id, const QIcon& icon = QIcon());
    void SetEnabled(int id, bool enabled);

    // Fills a menu bar from a menu resource (the top level's pop-ups become its menus).
    void FillMenuBar(QMenuBar& bar, int resourceId);
    // A context menu: the resource's first pop-up, for the caller to show and delete.
    QMenu* BuildContextMenu(int resourceId, QWidget* parent);
    // Fills a toolbar from the main toolbar resource.
    void FillToolbar(QToolBar& toolbar);

    // The menu image lists' icons: list A by index, list B's Rename icon.
    static QIcon MenuImage(int index);
    static QIcon RenameImage();

signals:
    void CommandTriggered(int id);
    // A menu built here is about to open: its commands' states are wanted now.
    void MenuAboutToShow();

private:
    QAction* MakeAction(int id, const QString& text, QObject* parent);
    void FillMenu(QMenu& menu, const MenuResourceItem& popup);
    void IndexMainMenuTexts(const MenuResourceItem& item);

    QWidget* m_owner;
    std::map<int, std::vector<QAction*>> m_actions;
    std::map<int, QString> m_mainTexts;
};
