/*
 * Sets a proxy on the Options sheet and then logs in, to show that the stored settings reach a
 * real connection. A tinyproxy process is started on a free port with basic authentication, the
 * same address and credentials are typed into the sheet, and the Connect dialog has to show the
 * stored type and password. The last proof is the proxy's own log, which must name the server's
 * port.
 */
#include "tests/connection/loopback.h"
#include "tests/connection/proxy_processes.h"
#include "tests/dialogs/kit/server_session_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

namespace {

using namespace dialogdriving;

class OptionsProxyRoadTest : public ServerSessionFixture
{ };

TEST_F(OptionsProxyRoadTest, ProxySetInTheOptionsCarriesTheNextLogin)
{
    loopback::ProxyProcess proxy;
    if (!proxy.Available(QStringLiteral("tinyproxy")))
        GTEST_SKIP() << "tinyproxy is not installed";
    // Chosen first because the same number goes into the configuration, the start call and the
    // sheet's port box.
    const int port = loopback::UnusedPort();
    const QString log = proxy.Folder() + QStringLiteral("/tinyproxy.log");
    const QString config = proxy.WriteConfig(QStringLiteral("tinyproxy.conf"),
        "Port " + QByteArray::number(port)
            + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\n"
              "BasicAuth alice s3cret\nLogLevel Connect\nLogFile \""
            + log.toUtf8() + "\"\nPidFile \"" + proxy.Folder().toUtf8() + "/tinyproxy.pid\"\n");
    // The -d switch keeps tinyproxy in the foreground, so the process started here is the one that
    // serves.
    ASSERT_TRUE(proxy.Start(QStringLiteral("tinyproxy"), {"-d", "-c", config}, port))
        << proxy.Output().constData();

    RunOptions([&](COptionPropertySheet& sheet) {
        QWidget& page = *sheet.Page(6);
        sheet.SetActivePage(6);
        Control<QComboBox>(page, 1104)->setCurrentIndex(3);
        Type(page, 1011, QStringLiteral("127.0.0.1"));
        Type(page, 1101, QString::number(port));
        Type(page, 1102, QStringLiteral("alice"));
        Type(page, 1103, QStringLiteral("s3cret"));
        sheet.PressOk();
    });
    EXPECT_EQ(ReadOption("Proxy Type"), "http");
    EXPECT_FALSE(UserHiveFile().contains("s3cret")) << "the proxy password lives in the keyring";
    EXPECT_EQ(m_secrets.secrets.values(), QStringList {"s3cret"});

    // The Connect dialog shows what the Options stored, and the login goes through the proxy.
    int typeShown = -1;
    QString passwordShown;
    Login([&](CDialogConnect& d) {
        if (Control<QPushButton>(d, 1201)->text() == QStringLiteral("Option >>"))
            Click(d, 1201);
        typeShown = Control<QComboBox>(d, 1104)->currentIndex();
        // The password box may be filled after the dialog opens, so reading it at once could give
        // an empty text.
        WaitFor([&] { return !Control<QLineEdit>(d, 1103)->text().isEmpty(); });
        passwordShown = Control<QLineEdit>(d, 1103)->text();
    });
    EXPECT_EQ(typeShown, 3);
    EXPECT_EQ(passwordShown, "s3cret");
    EXPECT_TRUE(m_frame->IsLoggedIn());
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logFile.readAll().contains(QByteArray::number(m_server.Port())))
        << "the proxy relayed the connection to the server";
}

} // namespace
