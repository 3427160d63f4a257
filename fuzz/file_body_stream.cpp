// Feeds arbitrary bytes as what a server sends after a receive request: a plain, zipped or delta body
// (chosen by the first byte) must end in a result code with a text, never a crash, a hang or an
// allocation beyond the bounds; temp files are gone afterwards.
#include "connection/cancelable_socket.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "foundation/memory_file_body.h"
#include "transfer/body_exchanger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

class AdoptedSocket : public CCancelableSocket
{
public:
    void Adopt(int handle) { m_handle = handle; }
};

struct Folders
{
    QTemporaryDir root;
    QString temp = root.filePath(QStringLiteral("temp"));
    QString basis = root.filePath(QStringLiteral("basis"));
    QString target = root.filePath(QStringLiteral("target"));

    Folders()
    {
        // Every file on disk, where the check below sees a temp file left behind: with a budget the
        // file layer would keep small ones in memory.
        SetMemoryBudgetLimit(0);
        QDir().mkpath(temp);
        QFile file(basis);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(5000, 'b'));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folders folders;
    if (size == 0)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    const int peer = fds[1];
    std::thread feeder([peer, data, size] {
        size_t done = 1;
        while (done < size) {
            const ssize_t n = ::send(peer, data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        ::shutdown(peer, SHUT_WR);
    });
    {
        AdoptedSocket socket;
        socket.Adopt(fds[0]);
        CSocketReadBuffer readBuffer;
        CSocketSendBuffer sendBuffer;
        CBodyExchanger exchanger;
        exchanger.SetExpectedSize(1 << 20);
        uint64_t received = 0;
        uint64_t sent = 0;
        QString text;
        const int form = data[0] % 3;
        exchanger.ReceiveBody(folders.target, socket, readBuffer, sendBuffer, folders.temp, received, sent,
            text, form == 1 ? 1 : 0, form == 2 ? 1 : 0, folders.basis);
        socket.Close();
    }
    feeder.join();
    ::close(peer);
    if (!QDir(folders.temp).isEmpty())
        __builtin_trap();
    return 0;
}
