/*
 * Turns a thrown CKVException into its code for tests to compare.
 */
#include "tests/support/code_of.h"

#include "foundation/kv_exception.h"

int CodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CKVException& e) {
        return e.Code();
    }
    return 0;
}
