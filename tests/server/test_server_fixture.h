#pragma once

// GoogleTest fixture that runs the loopback test server in-process on a free port of 127.0.0.1.
//
//   class MyTest : public TestServerFixture {};
//   TEST_F(MyTest, LogsIn) {
//       StartServer(Protocol::Blowfish);
//       ... connect the client to 127.0.0.1:Port() ...
//   }
//
// The server stops in TearDown, after every connection thread has ended.
#include "tests/server/sample_repository.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

#include <memory>

class TestServerFixture : public ::testing::Test
{
protected:
    // Starts a server with the sample repository (or an empty one) in the given transport mode.
    void StartServer(
        int transportMode = Protocol::Plain, testserver::ServerOptions options = {}, bool sample = true)
    {
        StopServer();
        options.transportMode = transportMode;
        options.port = 0;
        server_ = std::make_unique<testserver::TestServer>(options);
        if (sample)
            server_->EditRepository(
                [](testserver::Repository& repo) { testserver::LoadSampleRepository(repo); });
        server_->Start();
    }

    void StopServer()
    {
        if (server_)
            server_->Stop();
        server_.reset();
    }

    void TearDown() override { StopServer(); }

    testserver::TestServer& Server() { return *server_; }
    uint16_t Port() const { return server_->Port(); }

private:
    std::unique_ptr<testserver::TestServer> server_;
};

// The same, for tests that run once per transport mode (or any other parameter).
template<class Param>
class TestServerFixtureWithParam : public TestServerFixture, public ::testing::WithParamInterface<Param>
{ };
