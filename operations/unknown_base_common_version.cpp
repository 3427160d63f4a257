#include "operations/unknown_base_common_version.h"

#include "connection/transport_result.h"
#include "foundation/global_functions.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"

#include <algorithm>

namespace {

// 1602-01-01 and 2099-01-01 as file times: the whole history.
constexpr uint64_t kFileTimeTicksPerDay = 864000000000ULL;
constexpr uint64_t kHistoryFrom = 365 * kFileTimeTicksPerDay;
constexpr uint64_t kHistoryTo = 181891 * kFileTimeTicksPerDay;

} // namespace

uint64_t UnknownBaseCommonVersion::Choose(
    uint64_t provenBase, uint64_t theirsVersion, const std::vector<uint64_t>& rolledBackTo)
{
    if (provenBase == 0)
        return 0;
    uint64_t lowest = 0;
    for (const uint64_t version : rolledBackTo)
        if (version != 0 && version < provenBase && (lowest == 0 || version < lowest))
            lowest = version;
    // The base itself is no proof of the server's version of its number: where the server still held
    // it as recorded, the base would be known.
    return lowest != 0 ? std::min(lowest, theirsVersion) : 0;
}

int UnknownBaseCommonVersion::RolledBackTo(
    COperationClient& client, const COperationItem& item, std::vector<uint64_t>& versions, QString& message)
{
    versions.clear();
    int cancelled = 0;
    // A shared file is one file under several paths, and a roll back through any of them takes the
    // versions of all: the History of each copy lists the roll backs made through its own path. A copy
    // deleted in its project has no History to ask for.
    CShareLinkArray links;
    int code = client.CClientSession::GetShareLinks(
        item.serverPath, item.itemId, item.itemId != 0, links, cancelled, message);
    std::vector<std::pair<QString, uint64_t>> copies {{item.serverPath, item.itemId}};
    for (const CShareLink& link : links)
        if (link.value != 0 && link.value != item.itemId && link.deleted == 0 && !link.projectPath.isEmpty())
            copies.emplace_back(link.projectPath, link.value);
    for (size_t i = 0; code == 0 && cancelled == 0 && i < copies.size(); ++i) {
        const auto& [path, id] = copies[i];
        CHistoryEntryArray entries;
        int extraValue = 0;
        code = client.CClientSession::GetFileHistory(path, id, id != 0, {}, HistoryActionRollback, false,
            QString(), {}, 0, extraValue, entries, cancelled, message, kHistoryFrom, kHistoryTo);
        if (code != 0 || cancelled != 0)
            break;
        for (const CHistoryEntry& entry : entries)
            if (entry.actionCode == HistoryActionRollback && entry.flag2 == 0
                && (id == 0 || entry.itemId == id))
                versions.push_back(entry.version);
    }
    if (code == 0 && cancelled != 0) {
        code = TransportResult::Canceled;
        message = OperationText::Canceled();
    }
    if (code != 0) {
        versions.clear();
        client.OutputStatusLine(message, 0);
        return code;
    }
    return 0;
}

int UnknownBaseCommonVersion::Find(COperationClient& client, const COperationItem& item, uint64_t provenBase,
    uint64_t& common, QString& message)
{
    common = 0;
    if (provenBase == 0)
        return 0;
    std::vector<uint64_t> rolledBackTo;
    if (const int code = RolledBackTo(client, item, rolledBackTo, message); code != 0)
        return code;
    common = Choose(provenBase, item.version, rolledBackTo);
    return 0;
}
