/*
 * Builds a main frame and an Options command on two file-backed hives in a temporary folder, then
 * lets a test work the open sheet through a step. SetUp gives the frame pointers to the fixture's
 * own fakes, so those must outlive it. Tests change controls in the step and afterwards read the
 * result from the hive, the keyring or the recorded messages.
 */
#pragma once

// A main window over throwaway hives and a fake keyring, for driving the Options command.

#include "dialogs/kit/kv_dialog.h"
#include "dialogs/options/option_property_sheet.h"
#include "dialogs/options/options_command.h"
#include "dialogs/progress/command_status_dialog.h"
#include "foundation/message_service.h"
#include "foundation/registry_helpers.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "platform/registry_store.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/workspace/fake_secret_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <optional>

class OptionsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Set before the frame exists, so a cache path looked up from here on falls inside the
        // temporary folder.
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        SetMessageService(&m_messages);
        CKVDialog::ForgetRememberedGeometry();
        CMainFrameSetup setup;
        setup.statusViews = CDialogCommandStatus::Factory();
        setup.services = {&m_messages, &m_fileDialogs, &m_launcher, &m_keyboard, &m_help};
        setup.userHive = &m_hive;
        setup.secrets = &m_secrets;
        m_frame = std::make_unique<CMainFrame>(std::move(setup));
        m_frame->GetOutputView()->SetLineLimitReader([] { return 500; });
        m_command = std::make_unique<COptionsCommand>(*m_frame, m_machine);
    }

    void TearDown() override
    {
        // The command was built on the frame, so it goes first. The global message service is
        // cleared last, once the frame that was given the same object is gone.
        m_command.reset();
        m_frame.reset();
        SetMessageService(nullptr);
    }

    // Runs the Options command with step acting on the sheet while it is open.
    void RunOptions(std::function<void(COptionPropertySheet&)> step)
    {
        // Registered before the command runs, because the sheet opens inside OnOptions and the
        // step has to be waiting for it.
        dialogdriving::OnDialog<COptionPropertySheet>(std::move(step));
        m_command->OnOptions();
    }

    QByteArray UserHiveFile() const
    {
        QFile file(m_hive.FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void WriteOption(const QString& name, const QString& text)
    {
        RegWriteString(m_hive, ExplorerSettingsKey, name, text);
    }

    // The stored value as text; numbers stored as DWORD in decimal.
    QString ReadOption(const QString& name)
    {
        // A value that was not stored gives "<missing>", which a test can tell from a stored empty
        // string. A DWORD with the bytes B0 04 00 00 on a little-endian machine comes back as
        // "1200".
        const std::optional<RegistryValue> value = m_hive.ReadValue(ExplorerSettingsKey, name);
        if (!value)
            return QStringLiteral("<missing>");
        if (value->type == static_cast<uint32_t>(RegistryType::Dword) && value->data.size() == 4) {
            uint32_t number = 0;
            memcpy(&number, value->data.constData(), 4);
            return QString::number(number);
        }
        QString text;
        RegReadString(m_hive, ExplorerSettingsKey, name, text, QString());
        return text;
    }

    // Declared before the hives, whose initialisers ask it for their paths, and therefore
    // destroyed after them.
    QTemporaryDir m_home;
    CRegistryStore m_hive {m_home.filePath("user"), RegistryHive::CurrentUser};
    CRegistryStore m_machine {m_home.filePath("machine"), RegistryHive::LocalMachine};
    FakeSecretStore m_secrets;
    dialogdriving::ScriptedMessages m_messages;
    ScriptedFileDialogs m_fileDialogs;
    RecordingLauncher m_launcher;
    FakeKeyboard m_keyboard;
    dialogdriving::RecordingHelp m_help;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<COptionsCommand> m_command;
};
