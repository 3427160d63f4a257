/*
 * Logs a client session in and selects repositories against a test server, over the plain and the
 * Blowfish protocol. The tests start the server first, then connect, then log in, either step by
 * step or through OpenSession, and check the returned code together with what the session
 * remembers afterwards. ScriptReply sets the answer to one request number, ReceivedFrames gives
 * back what the client sent, and EditRepository changes the server's data between two calls.
 */
#include "connection/client_session.h"
#include "foundation/blowfish.h"
#include "session_fixture.h"
#include "tests/server/wire_codec.h"

namespace {

using testserver::FieldReader;

class SessionLoginTest : public SessionFixture
{ };

TEST_F(SessionLoginTest, WrongPasswordKeepsTheConnectionAndStaysLoggedOut)
{
    StartServer(Protocol::Plain);
    ASSERT_EQ(Connect().result, 0);
    QString message;
    EXPECT_EQ(Login(QStringLiteral("admin"), QStringLiteral("guess"), SampleKey(), &message), 103);
    EXPECT_EQ(message, QStringLiteral("Invalid user name or password."));
    EXPECT_FALSE(Session().IsLoggedIn());
    EXPECT_TRUE(Session().IsConnected());
    EXPECT_TRUE(Session().GetUserName().isEmpty());

    // This second login runs with no new Connect, so it also shows that the refused one left the
    // connection usable.
    EXPECT_EQ(Login(QStringLiteral("alice"), QStringLiteral("wonderland"), SampleKey(1), &message), 0);
    EXPECT_EQ(Session().GetUserName(), QStringLiteral("alice"));
    EXPECT_GT(Session().GetLoginNumber(), 0);
}

TEST_F(SessionLoginTest, WrongUserKeyIsRefusedInBlowfishMode)
{
    StartServer(Protocol::Blowfish);
    ASSERT_EQ(Connect().result, 0);
    QString message;
    // Only a nonzero result is required here; the test does not fix which code a wrong key gives.
    EXPECT_NE(Login(QStringLiteral("admin"), QStringLiteral("admin"), SampleKey(1), &message), 0);
    EXPECT_FALSE(Session().IsLoggedIn());
}

// The password travels as UTF-16LE enciphered under the user key, padded to whole blocks; the key
// enciphered under itself follows.
TEST_F(SessionLoginTest, BlowfishLoginSendsThePaddedPasswordAndTheSealedKey)
{
    StartServer(Protocol::Blowfish);
    testserver::ScriptedReply refusal;
    refusal.result = 103;
    refusal.message = QStringLiteral("no");
    // Scripted before the login is sent, so request 48 is answered with 103 whatever it holds. The
    // test looks only at the request, which is why the result of Login is ignored.
    Server().ScriptReply(48, refusal);
    ASSERT_EQ(Connect().result, 0);
    Login(QStringLiteral("bob"), QStringLiteral("abc"), SampleKey());
    ASSERT_TRUE(Server().WaitForFrames(1));
    const auto frames = Server().ReceivedFrames();
    FieldReader args(frames[0].body);
    EXPECT_EQ(args.Int32(), 48);
    // The fields carry no tags, so these two bytes must be read to reach the user name, though
    // their values are not checked.
    args.Byte();
    args.Byte();
    EXPECT_EQ(args.String(), QStringLiteral("bob"));
    EXPECT_EQ(args.String(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(args.Int32(), 1);
    // The announced length is that of the text before padding: "abc" is three UTF-16 units, 6
    // bytes, while the enciphered block that follows takes 8.
    EXPECT_EQ(args.Int32(), 6);
    const QByteArray sealedPassword = args.Bytes(8);
    const QByteArray sealedKey = args.Bytes(16);
    EXPECT_EQ(args.Remaining(), 0);

    const StreamKey key = SampleKey();
    CBlowfish cipher;
    cipher.SetKey(key.data(), key.size());
    uint8_t expected[8];
    const uint8_t plain[6] = {'a', 0, 'b', 0, 'c', 0};
    // Six bytes go in but a whole block comes out, so the output array needs room for 8.
    cipher.Encrypt(plain, expected, 6);
    EXPECT_EQ(sealedPassword, QByteArray(reinterpret_cast<const char*>(expected), 8));
    uint8_t expectedKey[16];
    // The 16-byte key is exactly two blocks and needs no padding.
    cipher.Encrypt(key.data(), expectedKey, 16);
    EXPECT_EQ(sealedKey, QByteArray(reinterpret_cast<const char*>(expectedKey), 16));
}

// After the Blowfish login both directions run under the user key; a reconnection starts again under the
// transport key.
TEST_F(SessionLoginTest, BlowfishStreamsSwitchToTheUserKeyAndBackOnReconnect)
{
    StartServer(Protocol::Blowfish);
    OpenSession();
    // No Connect or Login follows: ItemExists has to bring the connection back itself. It could
    // not succeed if either direction still used the old session's user key.
    Session().Disconnect();
    int exists = 0;
    int cancelled = 0;
    QString message;
    ASSERT_EQ(Session().ItemExists(QStringLiteral("$/Docs"), 0, false, exists, cancelled, message), 0)
        << message.toStdString();
    EXPECT_EQ(exists, 1);
}

TEST_F(SessionLoginTest, SelectRepositoryKeepsListsAndPresets)
{
    StartServer(Protocol::Plain);
    Server().EditRepository([](testserver::Repository& repo) {
        repo.repositories[0].transferTypes = {QStringLiteral("*.bin")};
        repo.repositories[0].trailing = 9;
    });
    ASSERT_EQ(Connect().result, 0);
    ASSERT_EQ(Login(), 0);
    ASSERT_EQ(Select(QStringLiteral("Sample"), 1), 0);
    CPresetCommentArray presets;
    Session().GetCommentTemplates(presets);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].title, QStringLiteral("Fix"));
    EXPECT_EQ(presets[1].comment, QStringLiteral("Added a feature."));
    EXPECT_EQ(Session().GetTransferFileTypes(), QStringList {QStringLiteral("*.bin")});

    // Without keep the session keeps as many presets as it has and the transfer list it had.
    Server().EditRepository([](testserver::Repository& repo) {
        // Three presets are offered to a session that holds two, so A and B are taken and C is
        // dropped. The empty transfer list does not clear "*.bin".
        repo.repositories[0].presets = {{QStringLiteral("A"), QStringLiteral("a")},
            {QStringLiteral("B"), QStringLiteral("b")}, {QStringLiteral("C"), QStringLiteral("c")}};
        repo.repositories[0].transferTypes = {};
    });
    ASSERT_EQ(Select(QStringLiteral("Sample"), 0), 0);
    Session().GetCommentTemplates(presets);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[1].title, QStringLiteral("B"));
    EXPECT_EQ(Session().GetTransferFileTypes(), QStringList {QStringLiteral("*.bin")});
}

TEST_F(SessionLoginTest, UnknownRepositoryLeavesTheListsAndTheSelection)
{
    StartServer(Protocol::Plain);
    OpenSession();
    // Filled beforehand, so that lists left alone can be told from lists that were emptied.
    QStringList list1 {QStringLiteral("keep")};
    QStringList list2 {QStringLiteral("me")};
    // Starts at -1, so the 0 checked at the end shows that a refused selection still sets it.
    int cancelled = -1;
    QString message;
    EXPECT_EQ(
        Session().SelectRepository(QStringLiteral("Nowhere"), 1, list1, list2, cancelled, message), 105);
    EXPECT_EQ(message, QStringLiteral("Repository Nowhere does not exist."));
    EXPECT_EQ(list1, QStringList {QStringLiteral("keep")});
    EXPECT_EQ(list2, QStringList {QStringLiteral("me")});
    EXPECT_EQ(Session().GetRepositoryName(), QStringLiteral("Sample"));
    EXPECT_EQ(cancelled, 0);
}

} // namespace
