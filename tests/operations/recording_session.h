/*
 * Gives tests a session that records what its operations report, and a fixture that opens a
 * session the way the program does. The overridden hooks append to vectors under one mutex, so a
 * test may read them while an operation reports from another thread. The fixture's helpers supply
 * the many arguments and hand back only the result code and message; they build on each other in
 * the order connect, login, select.
 */
#pragma once

// A session chain whose status lines and results are kept for the test to read.
#include "operations/idle_timed_client.h"
#include "tests/connection/session_fixture.h"

#include <mutex>
#include <utility>
#include <vector>

using StatusLine = std::pair<QString, int>;

class RecordingSession : public CIdleTimedClient
{
public:
    void OutputStatusLine(const QString& text, int kind) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(text, kind);
    }
    void ReportProgress(int percent) override
    {
        std::lock_guard lock(m_mutex);
        m_progress.push_back(percent);
    }
    void OnOperationDone(int result) override
    {
        std::lock_guard lock(m_mutex);
        m_done.push_back(result);
    }

    // Hands the lines over and leaves the list empty, so the next call returns only newer ones.
    // Progress and DoneResults return copies instead and keep accumulating.
    std::vector<StatusLine> TakeLines()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }
    std::vector<int> Progress()
    {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }
    std::vector<int> DoneResults()
    {
        std::lock_guard lock(m_mutex);
        return m_done;
    }

    using COperationClient::BeginOperation;
    using COperationClient::BuildOperationItems;
    using COperationClient::FinishItemRun;
    using COperationClient::SetProgressRange;

private:
    // Guards the three vectors below; the readers return by value so that no reference escapes the
    // lock.
    std::mutex m_mutex;
    std::vector<StatusLine> m_lines;
    std::vector<int> m_progress;
    std::vector<int> m_done;
};

// Connect, log in and select through the operations (the idle-timer wrappers).
template<class SessionT> class OperationSessionFixture : public BasicSessionFixture<SessionT>
{
protected:
    int ConnectOperation(uint16_t port, QString& message)
    {
        int mode = 0, v11 = 0, v13 = 0, keyRequired = 0, cancelled = 0;
        QString id1, id2;
        const int noCaFile = 0;
        // The base class depends on SessionT, so Session() is found only through this.
        return this->Session().Connect(QStringLiteral("127.0.0.1"), port, mode, v11, v13, keyRequired, id1,
            id2, cancelled, message, 0, QString(), 0, QString(), 0, 0, QString(), QString(), &noCaFile);
    }
    int LoginOperation(const QString& user, const QString& password, QString& message)
    {
        int firstLogin = 0;
        int16_t days = 0;
        CRepositoryInfoArray repositories;
        int cancelled = 0;
        return this->Session().Login(
            user, password, SampleKey(), firstLogin, days, repositories, cancelled, message);
    }
    int SelectOperation(const QString& name, QString& message)
    {
        int cancelled = 0;
        return this->Session().SelectRepository(name, cancelled, message);
    }
    // Returns void because ASSERT_EQ requires it. A failure leaves only this function, so a caller
    // that must not go on has to check HasFatalFailure().
    void OpenByOperations()
    {
        QString message;
        ASSERT_EQ(ConnectOperation(this->Port(), message), 0) << message.toStdString();
        ASSERT_EQ(LoginOperation(QStringLiteral("admin"), QStringLiteral("admin"), message), 0)
            << message.toStdString();
        ASSERT_EQ(SelectOperation(QStringLiteral("Sample"), message), 0) << message.toStdString();
    }
};
