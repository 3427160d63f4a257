#pragma once

#include "foundation/shared_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class CSocketReadBuffer;

// Smallest wire size of the list entries the replies carry, used to refuse counts the body cannot hold.
inline constexpr qsizetype MinStringBytes = 4;
inline constexpr qsizetype MinRepositoryInfoBytes = 56;
inline constexpr qsizetype MinServerItemBytes = 132;
inline constexpr qsizetype MinServerItemAtVersionBytes = 120;

// Throws CCancelableSocketBufferException with the detail.
[[noreturn]] void ThrowMalformedReply(const QString& detail);

// A list count; negative, or more entries of minEntryBytes each than the rest of the body holds, is a
// malformed reply. So no count makes the client allocate beyond what the server actually sent.
int32_t ReadListCount(CSocketReadBuffer& in, qsizetype minEntryBytes);

// An int32 count followed by that many strings.
QStringList ReadStringList(CSocketReadBuffer& in);

// One item list entry; withCheckOutFields false for the listing at a version, which leaves out the
// check-out machine, check-out path and text.
CServerItemInfo ReadServerItemInfo(CSocketReadBuffer& in, bool withCheckOutFields);

void ReadDigest(CSocketReadBuffer& in, DigestBytes& digest);
