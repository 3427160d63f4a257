/*
 * Turns a host string into one IPv4 address through getaddrinfo, a blocking call, restricted by
 * its hints to IPv4 stream sockets.
 */
#include "connection/host_resolver.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

namespace {

// Host names longer than this are cut, as they always were; no real name comes near it.
constexpr qsizetype MaxHostBytes = 1023;

} // namespace

int ResolveHostIPv4(const QString& host, uint32_t& networkAddress, QString& errorText)
{
    const QByteArray name = host.toUtf8().left(MaxHostBytes);
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        if (rc == EAI_SYSTEM) {
            std::array<char, 256> buffer {};
            errorText = QString::fromLocal8Bit(strerror_r(errno, buffer.data(), buffer.size()));
        } else {
            errorText = QString::fromLocal8Bit(gai_strerror(rc));
        }
        if (found)
            ::freeaddrinfo(found);
        // A lookup that succeeds without an entry still needs a nonzero code, since 0 tells the
        // caller that networkAddress was set.
        return rc != 0 ? rc : EAI_NONAME;
    }
    sockaddr_in address {};
    // Copy the address out first: freeaddrinfo releases the memory that ai_addr points into.
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    networkAddress = address.sin_addr.s_addr;
    return 0;
}
