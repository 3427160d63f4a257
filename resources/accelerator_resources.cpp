/*
 * Supplies the main accelerator table, which pairs key sequences written as text with command ids,
 * as a read-only view.
 */
#include "resources/accelerator_resources.h"

#include "resources/command_ids.h"

#include <array>

std::span<const AcceleratorResourceItem> MainAcceleratorResource()
{
    using namespace CommandId;
    // Static storage keeps the returned span valid for the whole run. The array size is written
    // out, so adding or removing a row means changing it too.
    static constexpr std::array<AcceleratorResourceItem, 16> accelerators = {{
        {"Ctrl+O", Login},
        {"Ctrl+R", SelectRepository},
        {"Ctrl+A", AddFiles},
        {"Del", Delete},
        {"F2", Rename},
        {"Ctrl+G", GetLatestVersion},
        {"Ctrl+K", CheckOut},
        {"Ctrl+U", CheckIn},
        {"Ctrl+F", ShowDifferences},
        {"Ctrl+H", ShowHistory},
        {"Ctrl+D", SetWorkingFolder},
        {"F5", RefreshFileList},
        {"Ctrl+Shift+L", SelectAll},
        {"Ctrl+S", StatusSearch},
        {"Ctrl+W", WildcardSearch},
        {"Ctrl+B", Annotate},
    }};
    return accelerators;
}
