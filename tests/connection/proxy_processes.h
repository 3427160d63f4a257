/*
 * Looks up a proxy program in fixed system folders, starts it as a child process and reports
 * success once its port accepts a connection. A test writes the configuration first, passes the
 * returned path among the arguments to Start, and can read the child's output when something
 * fails. The object owns both the child and the temporary folder.
 */
#pragma once

// Real proxies from the system, run by the tests as children on 127.0.0.1 with free ports, their
// configuration in a temporary folder.

#include "loopback.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace loopback {

class ProxyProcess
{
public:
    // Runs before the members are destroyed, so the child is stopped while its configuration
    // folder still exists.
    ~ProxyProcess() { Stop(); }

    // Searches only the folders in m_paths, not the PATH of the environment.
    bool Available(const QString& program) const
    {
        return !QStandardPaths::findExecutable(program, m_paths).isEmpty();
    }

    // Starts program with arguments and waits until port accepts connections.
    bool Start(const QString& program, const QStringList& arguments, int port)
    {
        const QString path = QStandardPaths::findExecutable(program, m_paths);
        if (path.isEmpty())
            return false;
        m_process = std::make_unique<QProcess>();
        // Puts the error stream into what Output returns.
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(path, arguments);
        if (!m_process->waitForStarted(5000))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (CanConnect(port))
                return true;
            // A child that has exited will not open the port any more, so there is no point in
            // waiting out the 10 seconds.
            if (m_process->state() == QProcess::NotRunning)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The child may still be running here; Stop or the destructor ends it.
        return false;
    }

    QByteArray Output() { return m_process ? m_process->readAll() : QByteArray(); }

    void Stop()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        // Asks the child to exit and kills it only after 5 seconds without success.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    QString Folder() const { return m_folder.path(); }

    QString WriteConfig(const QString& name, const QByteArray& text) const
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        return path;
    }

private:
    // The probe connection closes as soon as fd goes out of scope, so the proxy sees a short
    // connection without data for each successful try.
    static bool CanConnect(int port)
    {
        Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        return ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    QStringList m_paths {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
        QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/local/sbin")};
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
};

} // namespace loopback
