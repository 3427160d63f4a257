#pragma once

// A session logged in to the sample repository, with a few additions the request families need: a
// web project, a pinned file, a deleted file, and a check out of the admin. Also the requests as the
// server received them, read with the server's own field reader.
#include "connection/client_session.h"
#include "session_fixture.h"
#include "tests/server/wire_codec.h"

#include <optional>

class RequestsFixture : public SessionFixture
{
protected:
    void StartAndOpen(int mode = Protocol::Plain)
    {
        StartServer(mode);
        Server().EditRepository([this](testserver::Repository& repo) {
            repo.webProjects.push_back({QStringLiteral("$/Sample"), false,
                QStringLiteral("ftp://web:hunter2@ftp.example.test/site"), true});
            m_guide = repo.FindPath(QStringLiteral("$/Docs/guide.txt"))->id;
            m_sample = repo.FindPath(QStringLiteral("$/Sample"))->id;
            m_readme = repo.FindPath(QStringLiteral("$/Sample/README.txt"))->id;
            repo.Find(m_guide)->pinnedVersion = 1;
            const uint64_t old = repo.AddFile(QStringLiteral("$/Sample/old.txt"), "old\r\n");
            repo.Delete(old, QStringLiteral("admin"));
            repo.checkOuts.push_back({m_readme, QStringLiteral("admin"), 0, 1, QStringLiteral("HOST"),
                QStringLiteral("/home/admin/Sample/README.txt"), {}});
            m_guideKey = repo.Find(m_guide)->Latest().change;
        });
        OpenSession();
        Server().ClearRecords();
    }

    // The arguments of the last request with this command code, after the code and its two zero bytes.
    std::optional<testserver::FieldReader> LastRequest(int32_t command)
    {
        std::optional<testserver::FieldReader> found;
        for (const testserver::RecordedFrame& frame : Server().ReceivedFrames())
            if (frame.command == command) {
                found.emplace(frame.body);
                found->Int32();
                found->Bytes(2);
            }
        return found;
    }

    uint64_t m_guide = 0;
    uint64_t m_sample = 0;
    uint64_t m_readme = 0;
    uint64_t m_guideKey = 0;
};
