#pragma once

#include <functional>

// The code of the CKVException a call throws, or 0 when it returns normally. Any other exception
// passes through, so that a test sees it as the failure it is.
int CodeOf(const std::function<void()>& call);
