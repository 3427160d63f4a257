#pragma once

#include <cstdint>
#include <functional>

// The zip engine: deflates one stream for a zip entry and inflates it again, never touching a file.
// Both run on the calling thread and exchange every byte through the caller's data callback.
//
// ZipCodecZip reads the source with read requests and hands out, by write requests, first one 46-byte
// central directory header of its own (version, flags, method, time and date of the entry) and then
// the raw deflate data. ZipCodecUnzip reads a stream of a 46-byte central directory header (method,
// flags and CRC of the entry) followed by the entry's data and hands out the expanded bytes by write
// requests. Both return 0 on success, else a status value (see CZipArchiver's status texts).
namespace ZipCodec {

inline constexpr int RequestRead = 0;
inline constexpr int RequestWrite = 1;

// What the callback sets as the status of a request.
inline constexpr int StatusEnd = 0; // this read reaches the end of the stream
inline constexpr int StatusError = 1;
inline constexpr int StatusCancelled = 2;
inline constexpr int StatusMore = 3;

// Results of ZipCodecZip.
inline constexpr int ZipOk = 0;
inline constexpr int ZipOutOfMemory = 4;
inline constexpr int ZipInternalError = 5;
inline constexpr int ZipCancelled = 9;
inline constexpr int ZipReadFailure = 11;
inline constexpr int ZipWriteFailure = 14;

// Results of ZipCodecUnzip.
inline constexpr int UnzipOk = 0;
inline constexpr int UnzipUnexpectedEnd = 2;
inline constexpr int UnzipStructureInvalid = 3;
inline constexpr int UnzipOutOfMemory = 4;
inline constexpr int UnzipBadCrc = 39;
inline constexpr int UnzipCancelled = 40;
inline constexpr int UnzipEncrypted = 41;
inline constexpr int UnzipUnknownMethod = 42;
inline constexpr int UnzipDiskFull = 50;

// Bytes asked for by one read request and handed out by one write request at most.
inline constexpr uint32_t BlockSize = 64 * 1024;
// The deflate level of the entries written.
inline constexpr int DeflateLevel = 6;

// request: RequestRead or RequestWrite; buffer: where a read puts its bytes, or the bytes of a write;
// count: in, the bytes asked for or offered; out, for a read, the bytes supplied; offset: the stream
// offset of the request; status: set by the callback.
using DataCallback
    = std::function<void(int request, uint8_t* buffer, uint32_t& count, uint64_t offset, int& status)>;

int Zip(const DataCallback& callback);
int Unzip(const DataCallback& callback);

} // namespace ZipCodec
