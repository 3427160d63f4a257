#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace testsupport {

// Runs work in a forked child process and returns the bytes it gave back, or none when the child
// could not be made, work gave none (it could not set itself up), or the child did not end cleanly.
// For tests that need process-wide state of their own (limits, a user id) without touching this one.
std::optional<QByteArray> ReplyOfChild(const std::function<std::optional<QByteArray>()>& work);

} // namespace testsupport
