#pragma once

#include <QString>

// Longest computer name the client keeps: what the server stores for a check-out machine.
inline constexpr int MaxComputerNameLength = 15;

// This machine's name as the client reports it to the server and compares check-out machines with:
// the host name up to its first '.', upper-case, at most MaxComputerNameLength characters. Empty when
// the host name cannot be read.
QString GetLocalComputerName();

// The same rule applied to a given host name (exposed for tests).
QString ComputerNameFromHostName(const QString& hostName);
