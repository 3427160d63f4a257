#pragma once

#include <QCoreApplication>

#include <memory>

// An application object for a test whose code answers through the event loop of its thread, made
// only when the test program runs none of its own (the programs of the lower layers do not). The
// caller keeps it for the length of the test; it takes the program's own name, as the programs that
// make one at start do.
std::unique_ptr<QCoreApplication> MakeCoreApplicationIfNone();
