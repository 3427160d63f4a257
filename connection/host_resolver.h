#pragma once

#include <QString>

#include <cstdint>

// Resolves host (a dotted IPv4 address or a name) to its first IPv4 address, in network byte order.
// Returns 0, or the getaddrinfo code of the failure (then errorText holds the system's text).
int ResolveHostIPv4(const QString& host, uint32_t& networkAddress, QString& errorText);
