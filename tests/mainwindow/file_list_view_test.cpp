/*
 * Drives the file list widget with rows the test chooses and settings kept in a temporary folder.
 * The view pulls its rows through a content reader whenever it refills, so a test changes the
 * content first and then calls Refill or ScheduleRefill. Selection, sort column, column order and
 * widths are checked both in the view and in what it stored, by loading the options or registry
 * settings afresh from the same hive.
 */
#include "mainwindow/file_list_view.h"

#include "mainwindow/link_labels.h"
#include "platform/registry_store.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/client_registry_settings.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {
class FileListViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetShownColumns({"Name", "Status", "Remote Size", "User"});
        // The reader hands out a copy of m_content as it is at that moment, so rows set later
        // reach the view at its next refill.
        m_view.SetContentReader([this] { return m_content; });
    }

    // Gives the listed titles the orders 0 to n-1 and numbers the rest from n on, so that no two
    // columns share an order. With the four titles of SetUp, User gets 3 and the first unlisted
    // column gets 4.
    void SetShownColumns(const QStringList& titles)
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        std::vector<CFileListColumn> table;
        options.GetFileListColumns(table);
        int hiddenOrder = static_cast<int>(titles.size());
        for (CFileListColumn& entry : table) {
            const qsizetype shown = titles.indexOf(entry.title);
            // The condition groups as (listed or Name) ? 1 : 0, so Name stays visible even when a
            // test leaves it out.
            entry.visible = shown >= 0 || entry.title == "Name" ? 1 : 0;
            entry.order = shown >= 0 ? static_cast<int>(shown) : hiddenOrder++;
        }
        options.SetFileListColumns(table);
        // The options object ends with this method; what is saved to the hive is what the view and
        // later loads can see.
        options.Save(status);
    }

    void SetRows(std::initializer_list<const char*> names)
    {
        m_content.rows.clear();
        for (const char* name : names) {
            CFileListRow row;
            row.name = QString::fromLatin1(name);
            row.status = ELocalStatus::Normal;
            m_content.rows.push_back(row);
        }
    }

    // Loads a new settings object each time, so a test sees what the view has really written and
    // not a value it merely holds in memory.
    CClientRegistrySettings Settings()
    {
        CClientRegistrySettings settings(m_hive, m_secrets);
        QString status;
        settings.LoadSettings(status);
        return settings;
    }

    QStringList ShownColumnsInOptions()
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        std::vector<CFileListColumn> table;
        options.GetFileListColumns(table);
        // The titles are read in table order after this call, and the drag test compares that
        // order with the expected one.
        FileListRows::NormalizeColumnTable(table);
        QStringList titles;
        for (const CFileListColumn& entry : table) {
            if (entry.visible)
                titles << entry.title;
        }
        return titles;
    }

    // The order of these members matters: the hive is built on the folder's path and the view on
    // the hive and the secret store, so each must be declared after what it uses. Destruction then
    // runs the other way, the view first.
    QTemporaryDir m_folder;
    CRegistryStore m_hive {m_folder.path(), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    CFileListContent m_content;
    CListFormView m_view {m_hive, m_secrets};
};
} // namespace

// A folder name may hold angle brackets. A label left to detect its format could take them for
// rich text and hide them, so the format is checked as well as the text. A null folder changes the
// caption and empties the link.
TEST_F(FileListViewTest, CaptionNamesTheWorkingFolderAsPlainText)
{
    m_view.SetWorkingFolderCaption("/home/u/<b>work</b>");
    EXPECT_EQ(m_view.Caption()->text(), "Working Folder: ");
    EXPECT_EQ(m_view.Link()->text(), "/home/u/<b>work</b>");
    EXPECT_EQ(m_view.Link()->textFormat(), Qt::PlainText);
    m_view.SetWorkingFolderCaption(QString());
    EXPECT_EQ(m_view.Caption()->text(), "No Working Folder");
    EXPECT_TRUE(m_view.Link()->text().isEmpty());
}

TEST_F(FileListViewTest, RefillReselectsRememberedNamesOrTheFirstRow)
{
    SetRows({"b.txt", "a.txt", "c.txt"});
    m_view.Refill();
    ASSERT_EQ(m_view.RowCount(), 3);
    // Nothing is remembered yet, so the first row in sorted order is taken, not b.txt, which the
    // content lists first.
    EXPECT_EQ(m_view.SelectedNames(), QStringList({"a.txt"}));

    // The remembered form is each name followed by a comma. Its order does not matter: the names
    // come back in row order.
    m_view.SetRememberedSelection("c.txt,b.txt,");
    m_view.Refill();
    EXPECT_EQ(m_view.SelectedNames(), QStringList({"b.txt", "c.txt"}));

    // An empty selection must not wipe the remembered names, so both are still reported after the
    // list is cleared.
    m_view.List()->clearSelection();
    m_view.RememberSelection();
    EXPECT_EQ(m_view.SelectedNames(), QStringList({"b.txt", "c.txt"}));

    SetRows({"x.txt", "y.txt"});
    m_view.Refill();
    EXPECT_EQ(m_view.SelectedNames(), QStringList({"x.txt"}));
    EXPECT_EQ(m_view.RememberedSelection(), "c.txt,b.txt,"); // until the user selects again
}

TEST_F(FileListViewTest, ColumnClicksSortAndStoreTheColumnAndTheSavedSortIsRestored)
{
    SetRows({"b.txt", "a.txt", "c.txt"});
    m_view.SetSortState(0, false);
    m_view.Refill();
    EXPECT_EQ(m_view.Model().Row(0).name, "c.txt");
    // A click on the column already sorted by turns the direction round, here from descending to
    // ascending.
    m_view.OnColumnClick(0);
    EXPECT_TRUE(m_view.SortAscending());
    EXPECT_EQ(m_view.Model().Row(0).name, "a.txt");
    m_view.OnColumnClick(2);
    EXPECT_EQ(m_view.SortColumn(), 2);
    EXPECT_EQ(Settings().m_fileListSortedBy, 2);

    // Any of the ten columns can be the saved one, not only the first seven.
    m_view.SetSortState(9, true);
    EXPECT_EQ(m_view.SortColumn(), 9);
    // The valid columns are 0 to 9; 10 is one past the end and falls back to column 0.
    m_view.SetSortState(10, true);
    EXPECT_EQ(m_view.SortColumn(), 0);
}

TEST_F(FileListViewTest, DraggedColumnsSwapInTheOptionsAndWidthsAreSavedPerTitle)
{
    SetRows({"a.txt"});
    m_view.Refill();
    QHeaderView* header = m_view.List()->header();
    // The header alone would shift the sections to Name, Remote Size, User, Status. The view
    // stores a swap of the two ends of the move instead: Status and User change places and Remote
    // Size stays.
    header->moveSection(1, 3);
    EXPECT_EQ(ShownColumnsInOptions(), QStringList({"Name", "User", "Remote Size", "Status"}));
    // Name keeps the first place: a drag onto position 0 leaves the stored order as it was.
    header->moveSection(1, 0);
    EXPECT_EQ(ShownColumnsInOptions(), QStringList({"Name", "User", "Remote Size", "Status"}));

    m_view.Refill();
    EXPECT_EQ(m_view.Model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "User");
    // After the refill section 2 is Remote Size, so the width must land under that title's
    // setting, whatever the column's position.
    header->resizeSection(2, 77);
    m_view.Refill(); // the columns come back at their saved widths
    EXPECT_EQ(header->sectionSize(2), 77);
    EXPECT_EQ(Settings().m_columnRemoteSizeWidth, 77);
}

// Ctrl+A in the list is the window's Add Files key, as everywhere in the window: it never selects every
// row for the next command, not even while Add Files is disabled. A selection made with the keys
// outlives a refill as one made with the mouse does.
TEST_F(FileListViewTest, CtrlAIsTheWindowsKeyAndKeyMadeSelectionsSurviveARefill)
{
    SetRows({"a.txt", "b.txt", "c.txt"});
    int addFiles = 0;
    QAction addFilesKey(&m_view);
    addFilesKey.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    addFilesKey.setShortcutContext(Qt::WindowShortcut);
    QObject::connect(&addFilesKey, &QAction::triggered, [&] { ++addFiles; });
    m_view.addAction(&addFilesKey);
    m_view.show();
    m_view.activateWindow();
    // Window shortcuts fire in the active window, so the key presses below would prove nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_view));
    m_view.Refill();
    m_view.FocusList();
    ASSERT_EQ(m_view.SelectedNames(), QStringList {"a.txt"});

    QTest::keyClick(m_view.List(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(addFiles, 1) << "Ctrl+A did not reach the window's key";
    EXPECT_EQ(m_view.SelectedNames(), QStringList {"a.txt"});
    // With the action disabled the key is free to reach the list, whose base class would answer it
    // by selecting all rows.
    addFilesKey.setEnabled(false);
    QTest::keyClick(m_view.List(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(addFiles, 1);
    EXPECT_EQ(m_view.SelectedNames(), QStringList {"a.txt"}) << "a disabled Add Files selected every row";

    // Shift+End extends from a.txt to the last row and leaves the current row at c.txt, which is
    // why Up then selects b.txt.
    QTest::keyClick(m_view.List(), Qt::Key_End, Qt::ShiftModifier);
    ASSERT_EQ(m_view.SelectedNames(), QStringList({"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(m_view.RememberedSelection(), "a.txt,b.txt,c.txt,");
    QTest::keyClick(m_view.List(), Qt::Key_Up);
    ASSERT_EQ(m_view.SelectedNames(), QStringList {"b.txt"});
    m_view.Refill();
    EXPECT_EQ(m_view.SelectedNames(), QStringList {"b.txt"});
}

// The last column runs to the list's right edge without its stretched width being stored as the
// user's; a one-pixel rule lies under the working-folder link.
TEST_F(FileListViewTest, TheLastColumnStretchesAndARuleLiesUnderTheLink)
{
    SetRows({"a.txt"});
    m_view.resize(900, 300);
    m_view.show();
    m_view.Refill();
    QHeaderView* header = m_view.List()->header();
    const int last = header->logicalIndex(header->count() - 1);
    EXPECT_EQ(header->sectionViewportPosition(last) + header->sectionSize(last),
        m_view.List()->viewport()->width());
    // Taken before the window grows by 300 pixels, so that a stretched width written to the
    // settings would show as a difference.
    const int storedUserWidth = Settings().m_columnUserWidth;
    m_view.resize(1200, 300);
    QApplication::processEvents();
    m_view.Refill();
    EXPECT_EQ(Settings().m_columnUserWidth, storedUserWidth);
    for (const CFileListColumnWidth& column : m_view.Columns())
        EXPECT_NE(column.header, "User") << "the stretched column is not reported for saving";

    const auto* rule = m_view.findChild<QFrame*>(QStringLiteral("workingFolderRule"));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->height(), 1);
    EXPECT_EQ(rule->width(), m_view.width());
    EXPECT_EQ(rule->palette().color(QPalette::Window), QColor(66, 65, 66));
    // QRect's bottom() is the last row inside the rectangle: for a link at y 0 and 20 high it is
    // 19, row 20 stays free and the rule lies at 21.
    EXPECT_EQ(rule->y(), m_view.Link()->geometry().bottom() + 2) << "one pixel below the link";
}

TEST_F(FileListViewTest, AskedForRefillsBecomeOneAndARefillMeanwhileAnswersThem)
{
    SetRows({"a.txt"});
    // Each refill resets the model once, so counting resets counts refills.
    QSignalSpy refills(&m_view.Model(), &QAbstractItemModel::modelReset);
    m_view.ScheduleRefill();
    m_view.ScheduleRefill();
    EXPECT_EQ(refills.count(), 0) << "not before the event loop runs";
    QApplication::processEvents();
    EXPECT_EQ(refills.count(), 1);
    EXPECT_EQ(m_view.RowCount(), 1);

    SetRows({"a.txt", "b.txt"});
    m_view.ScheduleRefill();
    // The direct refill comes while one is still pending. The count must end at 2, not 3, so the
    // pending one has to be dropped.
    m_view.Refill();
    QApplication::processEvents();
    EXPECT_EQ(refills.count(), 2) << "the direct refill answered the one asked for";
    EXPECT_EQ(m_view.RowCount(), 2);
}

TEST_F(FileListViewTest, ARefillWhileAnOperationRunsKeepsTheRowsAndRefillsAfterItsEnd)
{
    bool operationRuns = false;
    // An empty optional means the content cannot be read now, which differs from content with no
    // rows: that would clear the list.
    m_view.SetContentReader([&]() -> std::optional<CFileListContent> {
        if (operationRuns)
            return std::nullopt;
        return m_content;
    });
    SetRows({"a.txt"});
    m_view.Refill();
    SetRows({"a.txt", "b.txt"});
    operationRuns = true;
    m_view.ScheduleRefill();
    QApplication::processEvents();
    m_view.Refill();
    EXPECT_EQ(m_view.RowCount(), 1) << "the rows shown stay while the session cannot be read";

    operationRuns = false;
    // No refill is asked for after the operation ends; the view must try again by itself, and the
    // macro runs the event loop until it does.
    QTRY_COMPARE_WITH_TIMEOUT(m_view.RowCount(), 2, 5000);
}
