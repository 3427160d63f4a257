// Builds a project listing from arbitrary bytes and hands it to the check that guards the directory
// cache: every input must be refused or accepted without a crash or a hang, and a listing the check
// accepts must then apply to a cache (files, sub-projects, placeholders) without reading outside
// the list or walking a chain forever.
//
// With bit 3 of byte 0 set, the entries whose names cannot be local names are taken out first, as
// the project gets do before the check.
//
// Layout: byte 0 picks the listed path and the sync scope; then per entry one flag byte, the three
// indexes (one byte each, or four when the flag asks for a wide index) and a name (length byte,
// then UTF-8 bytes).
#include "workspace/server_item_list_check.h"
#include "operations/server_listing_names.h"
#include "workspace/cache_tree_sync.h"
#include "workspace/directory_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class Input
{
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    { }
    bool AtEnd() const { return m_pos >= m_size; }
    uint8_t Byte() { return AtEnd() ? 0 : m_data[m_pos++]; }
    int32_t Index(bool wide)
    {
        if (!wide)
            return static_cast<int8_t>(Byte());
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | Byte();
        return static_cast<int32_t>(value);
    }
    QString Name()
    {
        const size_t length = Byte() % 24;
        const size_t take = std::min(length, m_size - std::min(m_pos, m_size));
        const QString name
            = QString::fromUtf8(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(take));
        m_pos += take;
        return name;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

class NoServices : public ICacheSyncServices
{
public:
    void OutputStatusLine(const QString&, int) override { }
    int LookupItemId(const QString&, uint64_t&, QString&) override { return 0; }
    int GetSubItems(const QString&, uint64_t, bool, bool, bool, CServerItemInfoArray&, int&, int&, int&,
        QString&) override
    {
        return 1;
    }
    void CheckPendingCheckins(bool) override { }
    void LookupWebProjects(const QString&, CWebProjectEntryArray& entries) override { entries.clear(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    Input in(data, size);
    const uint8_t mode = in.Byte();
    const QString path = (mode & 1) ? QStringLiteral("$/Proj") : QStringLiteral("$/");
    CServerItemInfoArray items;
    uint64_t id = 100;
    while (!in.AtEnd() && items.size() < 4096) {
        const uint8_t flags = in.Byte();
        CServerItemInfo item;
        item.itemId = id++;
        item.firstFileIndex = in.Index(flags & 1);
        item.firstProjectIndex = in.Index(flags & 2);
        item.nextSiblingIndex = in.Index(flags & 4);
        item.name = in.Name();
        items.push_back(item);
    }

    if (mode & 8) {
        QStringList dropped;
        DropUnusableListingEntries(items, path, dropped);
    }
    QString message;
    const bool accepted = CheckServerItemList(items, path, message);
    if (!accepted && !message.startsWith(kMalformedItemListText))
        std::abort();
    if (!accepted)
        return 0;

    CDirectoryCache cache;
    cache.AddProject(QStringLiteral("$/"), QStringLiteral("Proj"));
    NoServices services;
    CCacheTreeSync sync(services, cache);
    const CTreeSyncScope scope = (mode & 6) == 0 ? CTreeSyncScope::FilesOnly
        : (mode & 4)                             ? CTreeSyncScope::OneLevel
                                                 : CTreeSyncScope::WholeTree;
    if (sync.SyncProjectTree(items, path, scope, cache, message) != 0)
        std::abort(); // a listing that passed the check must apply
    return 0;
}
