/*
 * Checks which page the help service opens for a request and what it reports when its folder holds
 * no pages. The launcher records the addresses instead of opening them, and the callback collects
 * the output lines, so both outcomes can be read back.
 */
#include "mainwindow/help_pages_service.h"

#include "tests/mainwindow/fake_ui_services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates an empty file: these tests look at which page is chosen, not at its content.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(HelpPagesServiceTest, OpensTheTopicsPageOrTheContentsWhenPagesAreInstalled)
{
    QTemporaryDir folder;
    Touch(QDir(folder.path()).filePath(QStringLiteral("index.html")));
    Touch(QDir(folder.path()).filePath(QStringLiteral("topic1352.html")));
    RecordingLauncher launcher;
    QStringList output;
    CHelpPagesService help(folder.path(), launcher, [&](const QString& text, int) { output << text; });

    help.ShowHelpTopic(1352);
    // Topic 77 has no page in the folder, so the contents page opens in its place and nothing is
    // written to the output.
    help.ShowHelpTopic(77);
    help.ShowContents();
    ASSERT_EQ(launcher.opened.size(), 3u);
    EXPECT_EQ(
        launcher.opened[0].toLocalFile(), QDir(folder.path()).filePath(QStringLiteral("topic1352.html")));
    EXPECT_EQ(launcher.opened[1].toLocalFile(), QDir(folder.path()).filePath(QStringLiteral("index.html")));
    EXPECT_EQ(launcher.opened[2].toLocalFile(), QDir(folder.path()).filePath(QStringLiteral("index.html")));
    EXPECT_TRUE(output.isEmpty());
}

TEST(HelpPagesServiceTest, WithoutPagesSaysSoOnce)
{
    QTemporaryDir empty;
    RecordingLauncher launcher;
    std::vector<std::pair<QString, int>> output;
    CHelpPagesService help(
        empty.path(), launcher, [&](const QString& text, int kind) { output.emplace_back(text, kind); });
    // Three different requests on one service object must give a single line, so the notice is
    // remembered across the kinds of request.
    help.ShowHelpTopic(1352);
    help.ShowSearch();
    help.ShowIndex();
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].first, QStringLiteral("Help is not available"));
    EXPECT_EQ(output[0].second, 1) << "a normal line: no help is no error";
    EXPECT_TRUE(launcher.opened.empty());
}

} // namespace
