#pragma once

// Small readers the server's own tests share for the replies the probe client receives.

#include "probe_client.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace probe {

inline std::string Narrow(const std::u16string& s)
{
    return QString::fromStdU16String(s).toStdString();
}

// The result code and message every reply starts with.
struct Head
{
    int32_t result;
    std::string message;
};

inline Head ReadHead(Reader& r)
{
    const int32_t result = r.i32();
    return {result, Narrow(r.str())};
}

// A counted list of texts.
inline std::vector<std::string> Strings(Reader& r)
{
    std::vector<std::string> out(size_t(r.i32()));
    for (std::string& s : out)
        s = Narrow(r.str());
    return out;
}

// An item reference: the path, the id and the flag saying whether the id names the item.
inline Body& Ref(Body& b, const std::u16string& path, uint64_t id = 0)
{
    return b.str(path).i64(id).i32(id != 0);
}

} // namespace probe
