#pragma once

// A session logged in to a plain-transport test server, with what the request tests ask of it: the
// arguments the server last received and the ids of sample items.
#include "session_fixture.h"
#include "tests/server/wire_codec.h"

#include <QString>

#include <cstdint>

class OpenSessionFixture : public SessionFixture
{
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        StartServer(Protocol::Plain);
        OpenSession();
        Server().ClearRecords();
    }

    // The arguments of the last request, after its code and the two zero bytes.
    testserver::FieldReader LastArgs(int32_t command)
    {
        EXPECT_TRUE(Server().WaitForFrames(1));
        const auto frames = Server().ReceivedFrames();
        testserver::FieldReader args(frames.back().body);
        EXPECT_EQ(args.Int32(), command);
        EXPECT_EQ(args.Byte(), 0);
        EXPECT_EQ(args.Byte(), 0);
        return args;
    }

    uint64_t IdOf(const QString& path)
    {
        uint64_t id = 0;
        Server().EditRepository([&](testserver::Repository& repo) { id = repo.FindPath(path)->id; });
        return id;
    }
};
