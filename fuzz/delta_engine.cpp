// Takes arbitrary bytes as a digest file received from the server and as a delta information file
// received for a basis: every input must end in a digest (then used to compute a delta), a rebuilt
// file, or a CKVException, never in a crash, a huge allocation or a loop.
#include "transfer/delta_engine.h"
#include "foundation/kv_exception.h"
#include "foundation/memory_file_body.h"
#include "transfer/delta_digest_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

struct Folder
{
    Folder()
    {
        SetMemoryBudgetLimit(0);
        QByteArray basis(5000, '\0');
        for (int i = 0; i < basis.size(); ++i) {
            basis[i] = char(i * 131 >> 3);
        }
        Save(QStringLiteral("basis"), basis);
        Save(QStringLiteral("new"), basis.mid(100) + "inserted" + basis.left(300));
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    void Save(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            __builtin_trap();
        }
    }

    QTemporaryDir dir;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Folder folder;
    folder.Save(QStringLiteral("input"),
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    CDeltaEngine engine;
    try {
        const CDeltaDigest digest = ReadDeltaDigestFile(folder.Path(QStringLiteral("input")));
        if (digest.blocks.size() > size / 20) {
            __builtin_trap();
        }
        engine.ComputeDelta(folder.Path(QStringLiteral("new")), digest, folder.Path(QStringLiteral("delta")));
    } catch (const CKVException&) { }
    try {
        bool matches = false;
        engine.Reconstruct(folder.Path(QStringLiteral("basis")), folder.Path(QStringLiteral("target")),
            folder.Path(QStringLiteral("input")), folder.Path(QStringLiteral("output")), matches);
    } catch (const CKVException&) { }
    return 0;
}
