#pragma once

// A main window whose session is open on the loopback server's sample repository, opened through the
// progress runner as the login road does, with scripted message boxes. The label and search windows
// find the runner through the main window as they do in the program.

#include "dialogs/kit/kv_dialog.h"
#include "dialogs/progress/command_status_dialog.h"
#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "operations/interactive_session.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "platform/registry_store.h"
#include "tests/connection/session_fixture.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/directory_cache.h"

#include <QTemporaryDir>

#include <memory>

class LabelSessionFixture : public MainFrameRoadFixture
{
protected:
    void SetUp() override
    {
        MainFrameRoadFixture::SetUp();
        StartServer(Protocol::Plain);
        OpenSession();
    }

    void OpenSession()
    {
        CProgressRunner& runner = Runner();
        int mode = 0, v11 = 0, v13 = 0, keyRequired = 0, cancelled = 0, firstLogin = 0;
        int16_t days = 0;
        QString id1, id2, message;
        const int noCaFile = 0;
        ASSERT_EQ(runner.Connect(QStringLiteral("127.0.0.1"), Port(), mode, v11, v13, keyRequired, id1, id2,
                      cancelled, message, 0, QString(), 0, QString(), 0, 0, QString(), QString(), &noCaFile),
            0)
            << message.toStdString();
        CRepositoryInfoArray repositories;
        ASSERT_EQ(runner.Login(QStringLiteral("admin"), QStringLiteral("admin"), SampleKey(), firstLogin,
                      days, repositories, cancelled, message),
            0)
            << message.toStdString();
        ASSERT_EQ(runner.SelectRepository(QStringLiteral("Sample"), cancelled, message), 0)
            << message.toStdString();
        m_frame->SetLoggedIn(true);
    }

    // Reads the project's listing into the session's directory cache.
    void Refresh(const QString& projectPath)
    {
        int cancelled = 0;
        QString message;
        ASSERT_TRUE(
            OperationSucceeded(Runner().RefreshProject(projectPath, 0, 0, cancelled, message), cancelled))
            << message.toStdString();
    }

    CProgressRunner& Runner() { return m_frame->GetProgressRunner(); }

    // The server's label records of one label name, as "path@version", in the server's order.
    QStringList ServerLabel(const QString& name)
    {
        QStringList found;
        Server().EditRepository([&](testserver::Repository& repo) {
            for (const testserver::LabelRecord& l : repo.labels)
                if (l.name == name)
                    found << QStringLiteral("%1@%2").arg(repo.PathOf(l.itemId)).arg(l.version);
        });
        return found;
    }

    uint64_t ItemId(const QString& path)
    {
        uint64_t id = 0;
        Server().EditRepository([&](testserver::Repository& repo) { id = repo.FindPath(path)->id; });
        return id;
    }
};
