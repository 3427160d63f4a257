/*
 * Checks the static menu and accelerator tables against each other, and the text and colour
 * helpers that menus are drawn with. The table tests walk the main frame's menu tree through one
 * recursive visitor, then compare what it collects with the accelerator table or count it by
 * command id. The helper tests need no widget: they pass in literal strings and colours and
 * compare the results.
 */
#include "mainwindow/menu_look.h"
#include "resources/accelerator_resources.h"
#include "resources/command_ids.h"
#include "resources/menu_resources.h"

#include <QKeySequence>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Walks depth first in menu order. A popup is entered but not itself passed to visit, and
// separators are skipped, so visit sees just the items that carry a command.
void ForEachCommand(const MenuResourceItem& menu, const std::function<void(const MenuResourceItem&)>& visit)
{
    for (const MenuResourceItem& item : menu.items) {
        if (item.IsPopup())
            ForEachCommand(item, visit);
        else if (!item.IsSeparator())
            visit(item);
    }
}

// The key a menu item shows at its right must be the key that runs its command.
TEST(MenuResourcesTest, ShownAcceleratorsAreTheKeysThatWork)
{
    int shown = 0;
    ForEachCommand(MenuResource(ResourceId::MainFrame), [&](const MenuResourceItem& item) {
        QString key = MenuItemAccelerator(item.text).trimmed();
        if (key.isEmpty())
            return;
        ++shown;
        // The menu text puts this key in angle brackets, and QKeySequence reads the plain name.
        if (key == QStringLiteral("<Del>"))
            key = QStringLiteral("Del");
        bool found = false;
        for (const AcceleratorResourceItem& accelerator : MainAcceleratorResource()) {
            if (QKeySequence(QString::fromLatin1(accelerator.key)) == QKeySequence(key)) {
                found = true;
                // F5 runs Refresh File List; the View menu's Refresh shows it and does the same.
                if (accelerator.id != CommandId::RefreshFileList || item.id != CommandId::Refresh) {
                    EXPECT_EQ(accelerator.id, item.id) << item.text.toStdString();
                }
            }
        }
        EXPECT_TRUE(found) << item.text.toStdString();
    });
    // Without a lower bound the test would also pass if no accelerator were found in the item
    // texts.
    EXPECT_GE(shown, 15);
}

TEST(MenuResourcesTest, EveryCommandOccursOnceInTheMenuBar)
{
    // A new id starts at zero, so the increment below makes its first occurrence 1.
    std::map<int, int> seen;
    ForEachCommand(
        MenuResource(ResourceId::MainFrame), [&](const MenuResourceItem& item) { ++seen[item.id]; });
    for (const auto& [id, count] : seen)
        EXPECT_EQ(count, 1) << id;
}

TEST(MenuLookTest, LabelsAcceleratorsAndBlends)
{
    EXPECT_EQ(MenuItemLabel(QStringLiteral("Check &Out...\tCtrl+K")), QStringLiteral("Check &Out..."));
    EXPECT_EQ(MenuItemAccelerator(QStringLiteral("Check &Out...\tCtrl+K")), QStringLiteral("Ctrl+K"));
    EXPECT_EQ(MenuItemAccelerator(QStringLiteral("&Label...")), QString());
    EXPECT_EQ(MenuItemLabel(QStringLiteral("&Label...")), QStringLiteral("&Label..."));

    const QColor highlight(0, 120, 215);
    // Each channel moves toward 255 by the given share and drops the fraction: 120 + 135 * 0.7 =
    // 214.5 gives 214.
    EXPECT_EQ(BlendTowardWhite(highlight, 0.7), QColor(178, 214, 243));
    EXPECT_EQ(BlendTowardWhite(highlight, 0.85), QColor(216, 234, 249));
    EXPECT_EQ(BlendTowardWhite(highlight, 1.0), QColor(255, 255, 255));
    EXPECT_EQ(BlendTowardWhite(highlight, 0.0), highlight);
    // A share above 1 leaves the colour as it was.
    EXPECT_EQ(BlendTowardWhite(highlight, 1.5), highlight);
}

TEST(MenuLookTest, TheMnemonicIsTheCharacterAfterTheFirstSingleAmpersand)
{
    EXPECT_EQ(MnemonicOf(QStringLiteral("Check &Out...\tCtrl+K")), QChar(u'o'));
    // The doubled ampersand is a literal one and is stepped over; the mnemonic comes back in lower
    // case.
    EXPECT_EQ(MnemonicOf(QStringLiteral("Save && &Close")), QChar(u'c'));
    EXPECT_EQ(MnemonicOf(QStringLiteral("Shelve Pending Checkins...")), QChar());
    EXPECT_EQ(MnemonicOf(QStringLiteral("Ends with &")), QChar());
}

} // namespace
