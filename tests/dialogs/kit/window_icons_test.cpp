// The command dialogs show the icon of their command in the title bar.
#include "dialogs/login/about_dialog.h"
#include "dialogs/structure/branch_dialog.h"
#include "dialogs/structure/create_project_dialog.h"
#include "dialogs/structure/move_to_dialog.h"
#include "dialogs/working_folder/set_working_folder_dialog.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/project_tree_helpers.h"
#include "resources/icon_resources.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "workspace/directory_cache.h"

#include <QIcon>
#include <QImage>

#include <functional>
#include <memory>

namespace {

// Constructs command dialogs one by one and checks the window icon each carries straight after
// construction, without showing it. A table gives the expected icon id and a factory for each
// dialog; the loop builds the dialog and compares its icon with the one loaded from the program's
// resources. QIcon has no equality operator, so both are first drawn at 16 pixels and converted to
// one pixel format.
QImage Picture(const QIcon& icon)
{
    return icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
}

class WindowIconsTest : public MainFrameRoadFixture
{ };

TEST_F(WindowIconsTest, EachCommandDialogShowsItsCommandsIcon)
{
    // The Move to factory below holds this cache by reference, so it has to outlive the loop.
    CDirectoryCache cache;
    cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
    struct Case
    {
        const char* title;
        int icon;
        // A factory instead of a ready dialog, so that each one is built and destroyed within its
        // own turn of the loop.
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const Case cases[] = {
        {"Create Project", 436, [&] { return std::make_unique<CDialogCreateProject>(*m_frame, nullptr); }},
        {"Delete", 437, [&] { return std::make_unique<CDialogDelete>(QStringList {"$/P/a.txt"}, nullptr); }},
        {"Branch", 444,
            [&] {
                return std::make_unique<CDialogBranch>(
                    false, 0, [](const QString&, int) { return true; }, nullptr);
            }},
        {"Move to", IconId::Application,
            [&] {
                return std::make_unique<CDialogMoveTo>(
                    CProjectTreeSource::OfCache(cache), false, QStringLiteral("$/P"),
                    [](const QString&, const QString&) { return true; }, nullptr);
            }},
        {"Set Working Folder", 454,
            [&] {
                return std::make_unique<CDialogSetWorkingFolder>(*m_frame, QStringLiteral("$/"), nullptr);
            }},
        {"About", IconId::Application, [&] { return std::make_unique<CDialogAbout>(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::unique_ptr<QWidget> dialog = c.make();
        // Checked before the pictures are compared, because two null icons would give two null
        // images, which count as equal.
        ASSERT_FALSE(dialog->windowIcon().isNull());
        EXPECT_EQ(Picture(dialog->windowIcon()), Picture(QIcon(IconResourcePath(c.icon))));
    }
}

} // namespace
