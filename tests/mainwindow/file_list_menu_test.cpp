/*
 * Checks which items of the file list's context menu are enabled, and that a chosen item runs its
 * command. The fixture fills a directory cache with four files that differ in who has them checked
 * out. State() condenses the cache, login, row count and selection into a CFileListMenuState,
 * which IsFileListMenuItemEnabled judges one command at a time and BuildFileListMenu turns into a
 * real menu.
 */
#include "mainwindow/file_list_menu.h"
#include "resources/command_ids.h"
#include "workspace/directory_cache.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace {

using namespace CommandId;

// A project "$/p" with files checked out by nobody, by the user "me", by another user and by both.
class FileListMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_cache.AddProject("$/", "p");
        // Users are a comma-separated list. \"ME\" is in capitals while the tests log in as
        // \"me\", so the cases on mine.txt pass only if names are compared without regard to case.
        for (const auto& [name, users] :
            {std::pair {"free.txt", ""}, {"mine.txt", "ME"}, {"theirs.txt", "bob"}, {"both.txt", "bob,me"}}) {
            m_cache.AddFile("$/p", QString::fromLatin1(name));
            // The record is a local copy, so the changed users count only once SetFileRecord
            // writes it back.
            CCachedFileInfo record = m_cache.GetFile("$/p", QString::fromLatin1(name));
            record.SetCheckOutUsers(QString::fromLatin1(users));
            m_cache.SetFileRecord("$/p", QString::fromLatin1(name), record);
        }
        m_cache.SetCurrentProject("$/p");
    }

    // The project is not passed in, so the answer depends on the cache's current project; the
    // default of 4 rows matches the files added in SetUp.
    CFileListMenuState State(const QStringList& selected, bool loggedIn = true, int rows = 4)
    {
        return ReadFileListMenuState(&m_cache, loggedIn, rows, selected, QStringLiteral("me"));
    }

    CDirectoryCache m_cache {QStringLiteral("$/")};
};

TEST_F(FileListMenuTest, EnableRulesFollowTheSelectionAndItsCheckOuts)
{
    // A mixed selection can allow opposite commands: with mine.txt and free.txt, the free file
    // permits Check Out and mine permits Check In. With mine.txt and both.txt nothing is left to
    // check out, since \"bob,me\" includes me.
    const struct
    {
        QStringList selected;
        int id;
        bool enabled;
    } cases[] = {
        // Check Out: any selected row not mine; Check In and Shelve: any row mine.
        {{"mine.txt", "free.txt"}, CheckOut, true},
        {{"mine.txt", "free.txt"}, CheckIn, true},
        {{"mine.txt", "both.txt"}, CheckOut, false},
        {{"mine.txt", "both.txt"}, ShelvePendingCheckins, true},
        {{"theirs.txt"}, CheckIn, false},
        {{"theirs.txt"}, ShelvePendingCheckins, false},
        {{"theirs.txt"}, CheckOut, true},
        // Undo Check Out: anybody's check out.
        {{"theirs.txt"}, UndoCheckOut, true},
        {{"free.txt"}, UndoCheckOut, false},
        {{}, CheckOut, false},
        {{}, UndoCheckOut, false},
        // Rename only for one file checked out by nobody.
        {{"free.txt"}, Rename, true},
        {{"theirs.txt"}, Rename, false},
        {{"free.txt", "mine.txt"}, Rename, false},
        // Counts.
        {{"free.txt", "mine.txt"}, ShowDifferences, true},
        {{"free.txt", "mine.txt", "theirs.txt"}, ShowDifferences, false},
        {{"free.txt"}, ViewFile, true},
        {{"free.txt", "mine.txt"}, EditFile, false},
        {{"free.txt"}, Properties, true},
        {{"free.txt", "mine.txt"}, Annotate, false},
        {{"free.txt", "mine.txt"}, Delete, true},
        {{}, Delete, false},
        {{}, GetLatestVersion, false},
        {{"free.txt"}, UnshelvePendingCheckins, true},
        {{}, UnshelvePendingCheckins, false},
        {{"free.txt"}, ShowHistory, true},
        {{}, WebDeploy, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFileListMenuItemEnabled(c.id, State(c.selected)), c.enabled)
            << c.id << " with " << c.selected.join(',').toStdString();
}

TEST_F(FileListMenuTest, NothingIsEnabledWhileLoggedOutAndHistoryNeedsRows)
{
    const CFileListMenuState loggedOut = State({"free.txt"}, false);
    for (const int id : {ViewFile, Delete, CheckOut, UndoCheckOut, UnshelvePendingCheckins, Properties})
        EXPECT_FALSE(IsFileListMenuItemEnabled(id, loggedOut)) << id;
    // A selected name is not enough for the history: with a row count of 0 the item stays off.
    EXPECT_FALSE(IsFileListMenuItemEnabled(ShowHistory, State({"free.txt"}, true, 0)));
}

TEST_F(FileListMenuTest, WebDeployFollowsAWebProjectAbove)
{
    // The flag is set on the parent, and the current project is then moved to a child without it,
    // so the rule has to look up the tree. No file need be selected.
    CCachedProjectInfo info = m_cache.GetProjectInfo("$/p");
    info.webProjectFlag = 1;
    m_cache.SetProjectInfo("$/p", info);
    m_cache.AddProject("$/p", "inner");
    m_cache.SetCurrentProject("$/p/inner");
    EXPECT_TRUE(IsFileListMenuItemEnabled(WebDeploy, State({})));
}

TEST_F(FileListMenuTest, TheMenuRunsTheMainCommandOfTheChosenItem)
{
    std::vector<int> ran;
    const std::unique_ptr<QMenu> menu
        = BuildFileListMenu(State({"theirs.txt"}), nullptr, [&](int id) { ran.push_back(id); }, {});
    ASSERT_NE(menu, nullptr);
    // Each menu action carries the object name \"m\" plus its command number, which is how it is
    // found here.
    QAction* checkIn = menu->findChild<QAction*>(QStringLiteral("m%1").arg(CheckIn));
    QAction* undo = menu->findChild<QAction*>(QStringLiteral("m%1").arg(UndoCheckOut));
    ASSERT_TRUE(checkIn != nullptr && undo != nullptr);
    EXPECT_FALSE(checkIn->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
    // trigger() does nothing on a disabled action, so the recorded command also depends on the
    // item being enabled.
    undo->trigger();
    EXPECT_EQ(ran, std::vector<int> {UndoCheckOut});
}

} // namespace
