// The Delta Transfer button: pressed as the stored option says, pressing it turns the option over.
#include "commands/delta_transfer_command.h"
#include "resources/command_ids.h"
#include "tests/commands/frame_command_fixture.h"
#include "workspace/client_options.h"

#include <QAction>

namespace {

// Sets the option through the same hive and secret store that the frame was given, so a test can
// change it behind the command's back and read back what the command saved.
class DeltaTransferCommandTest : public FrameCommandTest
{
protected:
    void SetUp() override
    {
        FrameCommandTest::SetUp();
        m_command = std::make_unique<CDeltaTransferCommand>(*m_frame);
        m_command->Install();
    }

    // Loads a fresh options object each time, so the answer comes from the hive and not from a
    // value someone still holds in memory.
    int StoredOption()
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        return options.GetDeltaTransfer();
    }

    void StoreOption(int value)
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        // Loading first makes the save start from the stored options, with only this one changed.
        options.Load(status);
        options.SetDeltaTransfer(value);
        options.Save(status);
    }

    bool ButtonPressed()
    {
        // The check mark is read only after the commands are updated, because a change made
        // straight in the hive does not touch the button. A missing button counts as not pressed.
        m_frame->UpdateCommands();
        QAction* button = m_frame->CommandAction(CommandId::DeltaTransfer);
        return button != nullptr && button->isChecked();
    }

    std::unique_ptr<CDeltaTransferCommand> m_command;
};

TEST_F(DeltaTransferCommandTest, ButtonFollowsTheStoredOption)
{
    StoreOption(1);
    EXPECT_TRUE(ButtonPressed());
    StoreOption(0); // as the Options dialog would
    EXPECT_FALSE(ButtonPressed());
    EXPECT_TRUE(m_frame->IsCommandEnabled(CommandId::DeltaTransfer));
    // Logging out disables the command whatever the option holds.
    m_frame->SetLoggedIn(false);
    EXPECT_FALSE(m_frame->IsCommandEnabled(CommandId::DeltaTransfer));
}

TEST_F(DeltaTransferCommandTest, PressingTurnsTheOptionOverAndSavesIt)
{
    // Starting from a known 0, the two presses must store 1 and then 0 again, so both directions
    // are covered.
    StoreOption(0);
    m_frame->ExecuteCommand(CommandId::DeltaTransfer);
    EXPECT_EQ(StoredOption(), 1);
    EXPECT_TRUE(ButtonPressed());
    m_frame->ExecuteCommand(CommandId::DeltaTransfer);
    EXPECT_EQ(StoredOption(), 0);
    EXPECT_FALSE(ButtonPressed());
}

} // namespace
