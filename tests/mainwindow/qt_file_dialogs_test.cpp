/*
 * Opens the real dialog for choosing a program and operates it from a timer, because
 * GetProgramFileName blocks until the dialog ends. The timer polls until the dialog is visible,
 * reads the listed names under each of the two filters, then types a name and accepts. What it saw
 * is left in local variables, which are compared after the call returns.
 */
#include "mainwindow/qt_ui_services.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The names the dialog's list shows, once its folder has been read (at most five seconds).
QStringList ListedNames(QFileDialog& dialog, int atLeast)
{
    // This is the object name inside Qt's own dialog; a native one has no such child and would
    // give an empty list.
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (view == nullptr)
        return {};
    QStringList names;
    const QDeadlineTimer deadline(5000);
    // The dialog reads its folder in the background, so events must be processed for the rows to
    // appear. The loop ends as soon as enough names are there.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        names.clear();
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    } while (names.size() < atLeast && !deadline.hasExpired());
    names.sort();
    return names;
}

// The permissions are set explicitly, so the process's umask has no say in who may execute the
// file.
void MakeFile(const QString& path, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

TEST(QtFileDialogsTest, TheProgramBoxListsExecutablesFirstAndEveryFileUnderAllFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Both filters use the pattern "*", so only the execute bit, set here and missing on Makefile,
    // can tell the two files apart.
    MakeFile(folder.filePath(QStringLiteral("meld")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MakeFile(folder.filePath(QStringLiteral("Makefile")), QFile::ReadOwner | QFile::WriteOwner);

    QStringList filters, programs, allFiles;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        // ListedNames processes events, so a timer left running would enter this function again.
        poll.stop();
        filters = dialog->nameFilters();
        programs = ListedNames(*dialog, 1);
        dialog->selectNameFilter(filters.value(1));
        emit dialog->filterSelected(filters.value(1)); // as the user's choice in the box does
        allFiles = ListedNames(*dialog, 2);
        // The user types the name and presses Open.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("meld"));
        // QFileDialog makes accept protected while it is public in QDialog; the call is virtual
        // and still reaches the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
    poll.start();
    // Should the steps never run, the dialog still ends and the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    // Longer than the two waits of five seconds that ListedNames may need.
    guard.start(20000);
    CQtFileDialogs dialogs;
    const QString chosen = dialogs.GetProgramFileName(nullptr, QStringLiteral("Open"), folder.path());
    EXPECT_EQ(filters, QStringList({QStringLiteral("Programs (*)"), QStringLiteral("All files (*)")}));
    EXPECT_EQ(programs, QStringList {QStringLiteral("meld")});
    EXPECT_EQ(allFiles, QStringList({QStringLiteral("Makefile"), QStringLiteral("meld")}));
    EXPECT_EQ(chosen, folder.filePath(QStringLiteral("meld")));
}

} // namespace
