// Export File List: the chosen name's extension picks the form, and a failed write is shown.
#include "commands/export_file_list_command.h"
#include "foundation/message_service.h"
#include "mainwindow/pane_seams.h"
#include "resources/command_ids.h"
#include "tests/commands/frame_command_fixture.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

// A file list pane with one row of real cells. The pane methods return no names or columns, so the
// exported text has to come from the model behind the child tree view. RowCount is a fixed 1 and
// must be kept in step with the row added in the constructor.
class OneRowList : public QWidget, public IFileListPane
{
public:
    OneRowList()
    {
        m_model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
        m_model.appendRow(
            {new QStandardItem(QStringLiteral("a.txt")), new QStandardItem(QStringLiteral("12"))});
        m_view->setModel(&m_model);
    }
    QWidget* Widget() override { return this; }
    int RowCount() const override { return 1; }
    int SelectedCount() const override { return 0; }
    QStringList SelectedNames() const override { return {}; }
    void SelectAllRows() override { }
    void FocusList() override { }
    std::vector<CFileListColumnWidth> Columns() const override { return {}; }
    int SortColumn() const override { return 0; }
    bool SortAscending() const override { return true; }
    void SetWorkingFolderCaption(const QString&) override { }

private:
    QStandardItemModel m_model;
    // The view is a child of this widget, so QWidget's destructor deletes it after m_model is
    // already gone. Qt views detach from a model when it is destroyed.
    QTreeView* m_view = new QTreeView(this);
};

class RecordingMessages : public IMessageService
{
public:
    int ShowMessageBox(QObject*, const QString& caption, const QString& text, unsigned style, int) override
    {
        // Keeps caption, text and style in one line with the style last, so a test can check the
        // start and the end without fixing the wording between them.
        boxes << caption + QStringLiteral(" | ") + text + QStringLiteral(" | ") + QString::number(style);
        return MessageBoxResult::Ok;
    }
    QStringList boxes;
};

class ExportFileListTest : public FrameCommandTest
{
protected:
    void SetUp() override
    {
        FrameCommandTest::SetUp();
        m_frame->InstallFileListPane(new OneRowList);
        m_command = std::make_unique<CExportFileListCommand>(*m_frame);
        m_command->Install();
        // The service is set globally, so it stays in force until TearDown takes it back. TearDown
        // runs before the fixture's members are destroyed, so the pointer does not outlive
        // m_messages.
        SetMessageService(&m_messages);
    }
    void TearDown() override { SetMessageService(nullptr); }

    // Answers the save dialog with one path, runs the command and reads another path back. An
    // empty chosen path plays the cancelled dialog. A missing file and an empty one both give an
    // empty result.
    QByteArray ExportTo(const QString& chosen, const QString& written)
    {
        m_fileDialogs.choice = QStringList {chosen};
        m_frame->ExecuteCommand(CommandId::ExportFileList);
        QFile file(written);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    RecordingMessages m_messages;
    std::unique_ptr<CExportFileListCommand> m_command;
};

TEST_F(ExportFileListTest, TheExtensionPicksTheForm)
{
    // In the CSV form the headings are bare and the cells quoted, while the text form has no
    // heading line and uses tabs. In both, the separator also follows the last cell and lines end
    // in CRLF.
    const QByteArray csv = "Name,Size,\r\n\"a.txt\",\"12\",\r\n";
    const QByteArray text = "a.txt\t12\t\r\n";
    // The upper-case extension shows that case is ignored. No extension, .txt and an unknown one
    // such as .dat all give the text form, and each file keeps exactly the name that was chosen.
    EXPECT_EQ(ExportTo(m_folder.filePath("list.CSV"), m_folder.filePath("list.CSV")), csv);
    EXPECT_EQ(ExportTo(m_folder.filePath("bare"), m_folder.filePath("bare")), text);
    EXPECT_EQ(ExportTo(m_folder.filePath("list.txt"), m_folder.filePath("list.txt")), text);
    EXPECT_EQ(ExportTo(m_folder.filePath("list.dat"), m_folder.filePath("list.dat")), text);
    EXPECT_TRUE(m_messages.boxes.isEmpty());
}

// The dialog, not the command, puts ".csv" on a bare name, so its question about replacing an
// existing file covers the name that is written.
TEST_F(ExportFileListTest, TheSaveDialogIsGivenTheDefaultSuffix)
{
    ExportTo(QString(), QString());
    // The recorded line holds the proposed name, the filters and the default suffix. It is there
    // although the dialog was cancelled, since the form is noted when the dialog is asked.
    EXPECT_EQ(m_fileDialogs.saveForms,
        QStringList {"FileList | CSV Format File (*.csv);;Text Documents (*.txt);;All Files (*) | csv"});
}

TEST_F(ExportFileListTest, CancelWritesNothingAndAFailedWriteIsShown)
{
    // Looks for the proposed name with its suffix, so a command that ignored the cancel and wrote
    // to the default name in this folder would be caught.
    EXPECT_TRUE(ExportTo(QString(), m_folder.filePath("FileList.csv")).isEmpty());
    EXPECT_TRUE(m_messages.boxes.isEmpty());
    // The folder "missing" is never created, so the file cannot be opened for writing and exactly
    // one box must appear.
    ExportTo(m_folder.filePath("missing/list.csv"), m_folder.filePath("missing/list.csv"));
    ASSERT_EQ(m_messages.boxes.size(), 1);
    EXPECT_TRUE(m_messages.boxes.front().startsWith(QStringLiteral("Vortelian Brimvault Keystead | ")));
    EXPECT_TRUE(m_messages.boxes.front().endsWith(QStringLiteral(" | 16")));
}

} // namespace
