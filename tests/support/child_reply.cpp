/*
 * Runs a function in a forked child and carries its reply back to the parent through a pipe.
 */
#include "tests/support/child_reply.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::optional<QByteArray> ReplyOfChild(const std::function<std::optional<QByteArray>()>& work)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(out[0]);
        const std::optional<QByteArray> reply = work();
        const bool sent = reply
            && ::write(out[1], reply->constData(), static_cast<size_t>(reply->size())) == reply->size();
        // _exit leaves the exit handlers and static destructors copied from the parent unrun.
        _exit(sent ? 0 : 3);
    }
    ::close(out[1]);
    QByteArray reply;
    char buffer[4096];
    // The pipe is drained before waitpid, because a reply larger than the pipe holds would leave
    // the child stuck in write.
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        reply.append(buffer, got);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return reply;
}

} // namespace testsupport
