#pragma once

#include <span>

// One entry of an accelerator table: a key in QKeySequence's portable text form and its command.
struct AcceleratorResourceItem
{
    const char* key;
    int id;
};

// Accelerator table 128 of the main window. F1 is not here: the main window answers it with the
// help's table of contents.
std::span<const AcceleratorResourceItem> MainAcceleratorResource();
