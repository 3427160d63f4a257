#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace testserver {

inline constexpr int32_t AnyCommand = -1;

// A misbehaviour the server shows when it answers a request.
struct Fault
{
    enum class Kind {
        CloseAfterBytes, // send only the first `bytes` bytes of the reply frame, then close
        MalformedFrame, // send a frame the client must refuse (see Malformed)
        TruncatedField, // cut `bytes` bytes off the end of the reply body, so its last field is short
        Delay, // wait `delayMs` before answering
        HoldReply, // do what was asked, then wait `delayMs` before sending the answer
        Refuse, // answer with `result` and `message` instead of running the handler
        UnaskedReply, // follow the reply, in the same write, with a reply of `result` and `message`
        CloseBeforeHandling, // close the connection without doing what was asked or answering
    };
    enum class Malformed {
        HugeLength, // a header announcing a body of nearly 2 GiB, and no body
        BadCompressedBody, // the compressed flag set on bytes that are no zip archive
        WrongOriginalLength, // a sound archive whose expansion differs from the announced length
        PartialCipherBlock, // a body length that is not a whole number of 8-byte blocks
    };

    Kind kind = Kind::Refuse;
    int32_t command = AnyCommand;
    int times = 1; // how many replies it affects; negative: every one
    int64_t bytes = 0;
    Malformed malformed = Malformed::HugeLength;
    int delayMs = 0;
    int32_t result = 0;
    QString message;

    static Fault Make(Kind kind, int32_t command)
    {
        Fault f;
        f.kind = kind;
        f.command = command;
        return f;
    }
    static Fault CloseAfter(int32_t command, int64_t bytes)
    {
        Fault f = Make(Kind::CloseAfterBytes, command);
        f.bytes = bytes;
        return f;
    }
    static Fault MalformedReply(int32_t command, Malformed how)
    {
        Fault f = Make(Kind::MalformedFrame, command);
        f.malformed = how;
        return f;
    }
    static Fault Truncate(int32_t command, int64_t bytes)
    {
        Fault f = Make(Kind::TruncatedField, command);
        f.bytes = bytes;
        return f;
    }
    static Fault DelayReply(int32_t command, int delayMs)
    {
        Fault f = Make(Kind::Delay, command);
        f.delayMs = delayMs;
        return f;
    }
    static Fault HoldReplyOf(int32_t command, int delayMs)
    {
        Fault f = Make(Kind::HoldReply, command);
        f.delayMs = delayMs;
        return f;
    }
    static Fault UnaskedReplyAfter(int32_t command, int32_t result, const QString& message)
    {
        Fault f = Make(Kind::UnaskedReply, command);
        f.result = result;
        f.message = message;
        return f;
    }
    static Fault RefuseWith(int32_t command, int32_t result, const QString& message)
    {
        Fault f = Make(Kind::Refuse, command);
        f.result = result;
        f.message = message;
        return f;
    }
};

// The faults waiting to happen, taken in the order they were added.
class FaultPlan
{
public:
    void Add(const Fault& fault)
    {
        std::lock_guard lock(mutex_);
        faults_.push_back(fault);
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        faults_.clear();
    }
    std::optional<Fault> Take(int32_t command)
    {
        std::lock_guard lock(mutex_);
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->command != AnyCommand && it->command != command)
                continue;
            Fault fault = *it;
            if (it->times > 0 && --it->times == 0)
                faults_.erase(it);
            return fault;
        }
        return std::nullopt;
    }

private:
    std::mutex mutex_;
    std::deque<Fault> faults_;
};

} // namespace testserver
