#include "tests/support/core_application.h"

#include <cerrno>

std::unique_ptr<QCoreApplication> MakeCoreApplicationIfNone()
{
    if (QCoreApplication::instance() != nullptr)
        return nullptr;
    // Qt keeps references to both for the application's whole life.
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}
