#include "thread/ModuleThread.h"

#include <windows.h>

#include "HandleOwners.h"
#include "thread/CallBounds.h"

namespace pdfium_bridge {
namespace {

// One thread serves every caller: the session lock lets one call at a time hand it work. The hand-over is a
// slim lock and two condition variables rather than events: a call costs two hand-overs (and a written block
// two more), and these stay inside the process where an event's wait may not.
struct ModuleThreadState {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE forModule = CONDITION_VARIABLE_INIT;  // work, a request's answer, or idleness
    CONDITION_VARIABLE forCaller = CONDITION_VARIABLE_INIT;  // the call finished, or it needs the calling thread
    ThreadTask body;
    ThreadTask callback;  // a request for the calling thread; run is null when there is none
    bool work = false;
    bool finished = false;
    bool running = false;  // a module thread is there and has not decided to end
    bool idle = false;     // no document is open: the thread ends after LingerMs without work
    ThreadTask atIdleEnd;  // runs as the thread ends after LingerMs without work
} State;

// How long the module thread waits for work once no document is open before it ends. Starting it costs about
// a millisecond under Wine, which a client that merges again soon (most merge in a loop) no longer pays; a
// client that is done has the library unloaded soon after freeing it.
constexpr DWORD LingerMs = 500;

// How long a waiting side polls before it sleeps. Most module calls, a written block, and the engine's next
// call come back within microseconds, while waking a sleeping thread costs tens of them (more under Wine);
// a call that takes longer pays this once.
constexpr LONGLONG SpinMicroseconds = 50;

// With the state's lock held: polls `ready`, letting go of the lock between looks, for a short while. True
// when it came true (the lock held again); false when the time ran out, and the caller should sleep.
template <typename Ready>
bool SpinUntil(Ready ready) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const LONGLONG limit = frequency.QuadPart * SpinMicroseconds / 1'000'000;
    while (!ready()) {
        ReleaseSRWLockExclusive(&State.lock);
        YieldProcessor();
        AcquireSRWLockExclusive(&State.lock);
        QueryPerformanceCounter(&now);
        if (now.QuadPart - start.QuadPart > limit) {
            return ready();
        }
    }
    return true;
}

// Holds the state's lock for a scope.
class StateLock {
public:
    StateLock() { AcquireSRWLockExclusive(&State.lock); }
    ~StateLock() { ReleaseSRWLockExclusive(&State.lock); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
};

// With the state's lock held: waits for work. False when the thread is to end instead: it was idle for
// LingerMs. It then no longer counts as running, so that a call after this one starts a thread of its own.
bool WaitForWork() {
    const auto called = [] { return State.work; };
    if (SpinUntil(called)) {
        return true;
    }
    while (!called()) {
        if (!SleepConditionVariableSRW(&State.forModule, &State.lock, State.idle ? LingerMs : INFINITE, 0) &&
            GetLastError() == ERROR_TIMEOUT && State.idle && !called()) {
            State.running = false;
            return false;
        }
    }
    return true;
}

DWORD WINAPI ModuleThreadMain(void* library) {
    ThreadTask atIdleEnd;
    for (;;) {
        {
            const StateLock lock;
            if (!WaitForWork()) {
                atIdleEnd = State.atIdleEnd;
                break;
            }
            State.work = false;
        }
        State.body.run(State.body.context);
        const StateLock lock;
        State.finished = true;
        WakeConditionVariable(&State.forCaller);
    }
    if (atIdleEnd.run != nullptr) {
        atIdleEnd.run(atIdleEnd.context);
    }
    // The thread holds a reference to the library, so that the library cannot be unloaded under it; it lets
    // go of it and exits in one step, without returning into the library's code.
    FreeLibraryAndExitThread(static_cast<HMODULE>(library), 0);
}

}  // namespace

CallResult StartModuleThread() {
    const StateLock lock;
    State.idle = false;
    if (State.running) {
        return CallResult::Ok;
    }
    UniqueLibrary library;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ModuleThreadMain),
                            library.Put())) {
        return CallResult::NoThread;
    }
    // Nobody waits for the thread to end: it ends on its own, letting go of the library as it does.
    const UniqueHandle thread(CreateThread(nullptr, ModuleThreadStack, ModuleThreadMain, library.Get(),
                                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread) {
        return CallResult::NoThread;
    }
    library.Detach();
    State.running = true;
    return CallResult::Ok;
}

CallResult RunOnModuleThread(ThreadTask body, DWORD boundMs, ThreadTask alongside) {
    if (const CallResult started = StartModuleThread(); started != CallResult::Ok) {
        return started;
    }
    AllowCallToRun();
    ULONGLONG deadline = GetTickCount64() + BoundInForce(boundMs);
    AcquireSRWLockExclusive(&State.lock);
    State.body = body;
    State.finished = false;
    State.work = true;
    WakeConditionVariable(&State.forModule);
    if (alongside.run != nullptr) {
        ReleaseSRWLockExclusive(&State.lock);
        alongside.run(alongside.context);
        AcquireSRWLockExclusive(&State.lock);
    }

    bool stopped = false;
    while (!State.finished) {
        if (State.callback.run != nullptr) {
            // Client code runs without the lock (it may take long), and its time does not count.
            const ThreadTask callback = State.callback;
            ReleaseSRWLockExclusive(&State.lock);
            const ULONGLONG began = GetTickCount64();
            callback.run(callback.context);
            deadline += GetTickCount64() - began;
            AcquireSRWLockExclusive(&State.lock);
            State.callback = {};
            WakeConditionVariable(&State.forModule);
            continue;
        }
        if (SpinUntil([] { return State.finished || State.callback.run != nullptr; })) {
            continue;
        }
        DWORD wait = INFINITE;
        if (!stopped) {
            const ULONGLONG now = GetTickCount64();
            wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        }
        if (!SleepConditionVariableSRW(&State.forCaller, &State.lock, wait, 0) && GetLastError() == ERROR_TIMEOUT &&
            !stopped && GetTickCount64() >= deadline) {
            // The module traps at its next function entry or loop head; the call then finishes as a trap.
            StopRunningCall();
            stopped = true;
        }
    }
    ReleaseSRWLockExclusive(&State.lock);
    return CallResult::Ok;
}

void RunOnCallingThread(ThreadTask task) {
    const StateLock lock;
    State.callback = task;
    WakeConditionVariable(&State.forCaller);
    const auto answered = [] { return State.callback.run == nullptr; };
    if (!SpinUntil(answered)) {
        while (!answered()) {
            SleepConditionVariableSRW(&State.forModule, &State.lock, INFINITE, 0);
        }
    }
}

void ReleaseModuleThread(ThreadTask atIdleEnd) {
    const StateLock lock;
    State.atIdleEnd = atIdleEnd;
    if (State.running) {
        State.idle = true;
        // A thread asleep without a time limit starts counting.
        WakeConditionVariable(&State.forModule);
    }
}

bool ModuleThreadRunning() {
    const StateLock lock;
    return State.running;
}

}  // namespace pdfium_bridge
