#include "connection/message_compression.h"

#include "foundation/kv_exception.h"
#include "foundation/zip_container.h"

#include <cerrno>
#include <exception>

namespace {

// The archive's one entry needs a name; nobody reads it back. The plain body was once packed from a
// temp file tagged "orgs", and the entry keeps that name so archives stay alike.
const QString EntryName = QStringLiteral("sporgs.tmp");

} // namespace

std::optional<QByteArray> CompressMessageBody(const QByteArray& body, int minimumSize)
{
    if (body.size() < minimumSize)
        return std::nullopt;
    try {
        CZipArchiver archiver;
        archiver.SetCancelSource([] { return false; });
        return archiver.ZipData(body, EntryName);
    } catch (const CKVException&) {
    } catch (const std::bad_alloc&) { }
    return std::nullopt;
}

std::optional<QByteArray> DecompressMessageBody(
    const QByteArray& archive, uint32_t maxExpandedLength, QString& errorText)
{
    errorText.clear();
    try {
        CZipArchiver archiver;
        archiver.SetCancelSource([] { return false; });
        return archiver.UnzipData(archive, static_cast<qint64>(maxExpandedLength));
    } catch (const CKVException& e) {
        errorText = e.GetErrorMessage();
    } catch (const std::exception&) {
        errorText = QStringLiteral("Unknow exception %1").arg(errno);
    }
    return std::nullopt;
}
