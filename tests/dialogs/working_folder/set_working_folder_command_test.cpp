// Set Working Folder opens its dialog from the main window while logged in.
#include "dialogs/working_folder/set_working_folder_command.h"
#include "dialogs/working_folder/set_working_folder_dialog.h"
#include "resources/command_ids.h"
#include "tests/commands/frame_command_fixture.h"
#include "tests/dialogs/kit/dialog_driving.h"

namespace {

using namespace dialogdriving;

TEST_F(FrameCommandTest, SetWorkingFolderOpensItsDialogWhileLoggedIn)
{
    CSetWorkingFolderCommand command(*m_frame);
    command.Install();
    EXPECT_TRUE(m_frame->IsCommandEnabled(CommandId::SetWorkingFolder));
    int opened = 0;
    // The handler has to be in place before the command runs, because the count is checked as soon
    // as ExecuteCommand returns. Rejecting closes the dialog without accepting a folder.
    OnDialog<CDialogSetWorkingFolder>([&](CDialogSetWorkingFolder& dialog) {
        ++opened;
        dialog.reject();
    });
    m_frame->ExecuteCommand(CommandId::SetWorkingFolder);
    EXPECT_EQ(opened, 1);
    // The command stays installed; its enabled state alone must follow the login.
    m_frame->SetLoggedIn(false);
    EXPECT_FALSE(m_frame->IsCommandEnabled(CommandId::SetWorkingFolder));
}

} // namespace
