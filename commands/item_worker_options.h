#pragma once

#include "operations/get_options.h"

class CClientOptions;

// The get options of a fresh set of client options: make writable is the negation of "Read Only Flag
// For Not Checkout"; "Compare Files by", "EOL", "File Modified" and "Set File Time" as stored.
CGetOptions GetOptionsOf(const CClientOptions& options);
