// Unpacks arbitrary bytes as a received compressed message body: every input must end in the body or
// in a CKVException, within the expanded-size cap.
#include "foundation/zip_container.h"
#include "foundation/kv_exception.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CZipArchiver archiver;
    archiver.SetCancelSource([] { return false; });
    try {
        const QByteArray body = archiver.UnzipData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), 1024 * 1024);
        if (body.size() > 1024 * 1024)
            __builtin_trap();
    } catch (const CKVException&) { }
    return 0;
}
