#include "tests/transfer/inflate_hook.h"

#include <atomic>
#include <mutex>
#include <utility>

#include <dlfcn.h>
#include <zlib.h>

namespace {

std::mutex g_lock;
std::function<void()> g_action;
std::atomic<bool> g_armed {false};
std::atomic<bool> g_fired {false};

} // namespace

InflateHook::InflateHook(std::function<void()> action)
{
    std::lock_guard lock(g_lock);
    g_action = std::move(action);
    g_fired = false;
    g_armed = true;
}

InflateHook::~InflateHook()
{
    g_armed = false;
    std::lock_guard lock(g_lock);
    g_action = nullptr;
}

bool InflateHook::Fired() const
{
    return g_fired.load();
}

// Every inflate() of this program passes here.
extern "C" int inflate(z_streamp stream, int flush)
{
    // The hook is disarmed only once its action has run: a call on another thread meanwhile waits
    // for it, so that nothing unpacks past the moment.
    if (g_armed.load()) {
        std::lock_guard lock(g_lock);
        if (g_armed.load()) {
            if (g_action)
                g_action();
            g_fired = true;
            g_armed = false;
        }
    }
    using Real = int (*)(z_streamp, int);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "inflate"));
    return real != nullptr ? real(stream, flush) : Z_STREAM_ERROR;
}
