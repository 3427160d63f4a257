#pragma once

// A main window logged in to the loopback server's sample repository through the real login road,
// for the Options and Properties scenarios that need the server.

#include "dialogs/kit/sheet_page.h"
#include "dialogs/login/connect_dialog.h"
#include "dialogs/login/login_commands.h"
#include "dialogs/login/select_repository_dialog.h"
#include "operations/interactive_session.h"
#include "resources/command_ids.h"
#include "tests/dialogs/options/options_fixture.h"
#include "tests/server/sample_repository.h"
#include "tests/server/test_server_fixture.h"

#include <QComboBox>

class ServerSessionFixture : public OptionsFixture
{
protected:
    void SetUp() override
    {
        OptionsFixture::SetUp();
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        m_login = std::make_unique<CLoginCommands>(*m_frame);
        m_login->Install();
        m_server.EditRepository([](testserver::Repository& repo) {
            testserver::LoadSampleRepository(repo);
            for (auto& user : repo.users)
                user.passwordDays = 30;
        });
        m_server.Start();
    }

    void TearDown() override
    {
        m_frame->GetSession().SetPrompter(nullptr);
        m_frame.reset();
        m_login.reset();
        m_server.Stop();
        OptionsFixture::TearDown();
    }

    // Logs in as admin through the Connect and Repositories dialogs; before runs on the Connect
    // dialog first (proxy fields).
    void Login(std::function<void(CDialogConnect&)> before = {})
    {
        using namespace dialogdriving;
        OnDialog<CDialogConnect>([this, before](CDialogConnect& d) {
            if (before)
                before(d);
            Control<QComboBox>(d, 1163)->setEditText(QStringLiteral("127.0.0.1"));
            Control<QComboBox>(d, 1132)->setEditText(QString::number(m_server.Port()));
            Type(d, 1167, QStringLiteral("admin"));
            Type(d, 1168, QStringLiteral("admin"));
            Click(d, 1164);
            if (d.isVisible())
                Click(d, 1135);
        });
        OnDialog<CDialogSelectRepository>([](CDialogSelectRepository& d) { Click(d, 1134); });
        m_frame->ExecuteCommand(CommandId::Login);
        m_messages.texts.clear();
    }

    testserver::TestServer m_server;
    std::unique_ptr<CLoginCommands> m_login;
};
