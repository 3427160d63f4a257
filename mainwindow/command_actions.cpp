/*
 * Turns the menu, toolbar and accelerator tables into QActions and keeps them in m_actions,
 * grouped by command id. The first action of a group is the main one, made by Action on demand;
 * menus that word a command differently add their own through MakeAction. SetCommandItem and
 * SetEnabled loop over the group, so the places showing a command stay in step. Triggering an
 * action of the group emits CommandTriggered with the id.
 */
#include "mainwindow/command_actions.h"

#include "mainwindow/menu_mnemonics.h"
#include "resources/accelerator_resources.h"
#include "resources/command_ids.h"
#include "resources/icon_resources.h"
#include "resources/menu_resources.h"
#include "resources/string_resources.h"
#include "resources/toolbar_resources.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

namespace {

// The icon of a command in the menus and the toolbar, from the main toolbar's image assignment and the
// image lists of the menus.
QIcon CommandIcon(int id)
{
    // The toolbar's image wins; the cases below serve commands that have no toolbar button.
    for (const ToolbarResourceItem& item : MainToolbarResource()) {
        if (item.id == id)
            return CCommandActions::MenuImage(item.image);
    }
    switch (id) {
    case CommandId::ShelvePendingCheckins:
        return CCommandActions::MenuImage(19);
    case CommandId::UnshelvePendingCheckins:
        return CCommandActions::MenuImage(20);
    case CommandId::Rename:
        return CCommandActions::RenameImage();
    default:
        return {};
    }
}

QKeySequence Accelerator(int id)
{
    for (const AcceleratorResourceItem& item : MainAcceleratorResource()) {
        if (item.id == id)
            return QKeySequence(QString::fromLatin1(item.key), QKeySequence::PortableText);
    }
    return {};
}

} // namespace

CCommandActions::CCommandActions(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
    // The texts must be indexed before the loop below, because Action takes its labels from them.
    IndexMainMenuTexts(MenuResource(ResourceId::MainFrame));
    // Keys work for every command of the accelerator table, also for those no menu shows.
    for (const AcceleratorResourceItem& item : MainAcceleratorResource())
        Action(item.id);
}

void CCommandActions::IndexMainMenuTexts(const MenuResourceItem& item)
{
    // When an id occurs twice, emplace keeps the text met first.
    if (!item.IsPopup() && !item.IsSeparator())
        m_mainTexts.emplace(item.id, item.text);
    for (const MenuResourceItem& child : item.items)
        IndexMainMenuTexts(child);
}

QIcon CCommandActions::MenuImage(int index)
{
    const auto icons = MenuImageListA();
    if (index < 0 || index >= static_cast<int>(icons.size()))
        return {};
    return QIcon(IconResourcePath(icons[index]));
}

QIcon CCommandActions::RenameImage()
{
    return QIcon(IconResourcePath(MenuImageListB()[0]));
}

QAction* CCommandActions::MakeAction(int id, const QString& text, QObject* parent)
{
    auto* action = new QAction(text, parent);
    action->setObjectName(QStringLiteral("command%1").arg(id));
    action->setData(id);
    action->setIcon(CommandIcon(id));
    action->setIconVisibleInMenu(true);
    const QString tooltip = CommandTooltip(id);
    if (!tooltip.isEmpty())
        action->setToolTip(tooltip);
    action->setStatusTip(CommandPrompt(id));
    connect(action, &QAction::triggered, this, [this, id] { emit CommandTriggered(id); });
    // An action parented to a menu dies with that menu; dropping its pointer here keeps later
    // loops over the group from touching a deleted object.
    connect(action, &QObject::destroyed, this, [this, id, action] { std::erase(m_actions[id], action); });
    auto& actions = m_actions[id];
    // An action made later, for a context menu say, starts with the state the command already has.
    if (!actions.empty()) {
        action->setEnabled(actions.front()->isEnabled());
        action->setCheckable(actions.front()->isCheckable());
        action->setChecked(actions.front()->isChecked());
    }
    actions.push_back(action);
    return action;
}

QAction* CCommandActions::Action(int id)
{
    const auto found = m_actions.find(id);
    if (found != m_actions.end() && !found->second.empty())
        return found->second.front();
    const auto text = m_mainTexts.find(id);
    // The label falls back from the main menu's text to the tooltip and then to the string
    // resource.
    QString label = text != m_mainTexts.end() ? text->second : CommandTooltip(id);
    if (label.isEmpty())
        label = LoadResourceString(id);
    QAction* action = MakeAction(id, label, this);
    const QKeySequence key = Accelerator(id);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only through a widget that holds the action, so the owner gets it even
        // if no menu shows the command. Actions made for single menus get no key, since Qt treats
        // a key shared by two enabled actions as ambiguous and triggers neither.
        m_owner->addAction(action);
    }
    return action;
}

std::vector<QAction*> CCommandActions::Actions(int id) const
{
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? std::vector<QAction*>() : found->second;
}

std::vector<int> CCommandActions::CommandIds() const
{
    std::vector<int> ids;
    for (const auto& [id, actions] : m_actions) {
        // A group stays in the map, empty, after its last action is destroyed.
        if (!actions.empty())
            ids.push_back(id);
    }
    return ids;
}

void CCommandActions::SetCommandItem(const QString* text, int id, const QIcon& icon)
{
    // Makes sure the group holds at least the main action, so a text or icon set before any menu
    // is built is not lost.
    Action(id);
    for (QAction* action : m_actions[id]) {
        if (text != nullptr)
            action->setText(*text);
        if (!icon.isNull())
            action->setIcon(icon);
    }
}

void CCommandActions::SetEnabled(int id, bool enabled)
{
    // Actions creates nothing, so this has no effect on a command that has no action yet.
    for (QAction* action : Actions(id))
        action->setEnabled(enabled);
}

void CCommandActions::FillMenu(QMenu& menu, const MenuResourceItem& popup)
{
    for (const MenuResourceItem& item : popup.items) {
        if (item.IsSeparator()) {
            menu.addSeparator();
        } else if (item.IsPopup()) {
            FillMenu(*menu.addMenu(item.text), item);
        } else {
            const int id = ForwardedCommandId(item.id);
            QAction* main = Action(id);
            // The main action is shared when the wording matches; otherwise the menu owns a
            // separate action that still belongs to the command's group.
            menu.addAction(main->text() == item.text ? main : MakeAction(id, item.text, &menu));
        }
    }
    // Submenus are connected too, as the recursion above passes through here for each of them.
    connect(&menu, &QMenu::aboutToShow, this, &CCommandActions::MenuAboutToShow);
    CMenuMnemonics::Install(menu);
}

void CCommandActions::FillMenuBar(QMenuBar& bar, int resourceId)
{
    for (const MenuResourceItem& popup : MenuResource(resourceId).items) {
        QMenu* menu = bar.addMenu(popup.text);
        // A popup text of "&File" gives the object name "fileMenu".
        menu->setObjectName(QString(popup.text).remove(QLatin1Char('&')).toLower() + QStringLiteral("Menu"));
        FillMenu(*menu, popup);
    }
}

QMenu* CCommandActions::BuildContextMenu(int resourceId, QWidget* parent)
{
    const MenuResourceItem& resource = MenuResource(resourceId);
    if (resource.items.empty())
        return nullptr;
    auto* menu = new QMenu(parent);
    // Only the resource's first popup is used, and its items go straight into the new menu,
    // without a level for the popup itself.
    FillMenu(*menu, resource.items.front());
    return menu;
}

void CCommandActions::FillToolbar(QToolBar& toolbar)
{
    for (const ToolbarResourceItem& item : MainToolbarResource()) {
        if (item.IsSeparator())
            toolbar.addSeparator();
        else
            toolbar.addAction(Action(item.id));
    }
}
