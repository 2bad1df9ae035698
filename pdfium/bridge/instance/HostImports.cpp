// The host functions the module imports. A memory-only PDFium never opens a file, so the file
// system calls report "no such file" or "bad descriptor"; console output is discarded; the clock
// is the system clock and the time zone is UTC.
#include <windows.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <type_traits>

#include "LoweredLimit.h"
#include "instance/ModuleInstance.h"
#include "wasm/TrapGuard.h"

using pdfium_bridge::ModuleBytes;
using pdfium_bridge::Trap;

namespace {

// Emscripten's errno values, which the module's C library expects.
constexpr uint32_t ErrnoBadFile = 8;
constexpr uint32_t ErrnoNoEntry = 44;
constexpr uint32_t ErrnoNotTty = 59;
constexpr uint32_t ErrnoSeekPipe = 70;

uint32_t NegativeErrno(uint32_t code) {
    return static_cast<uint32_t>(-static_cast<int32_t>(code));
}

bool IsConsole(uint32_t fd) {
    return fd <= 2;
}

void Store32(Z_pdfium_instance_t* module, uint32_t address, uint32_t value) {
    std::memcpy(ModuleBytes(module, address, 4), &value, 4);
}

uint32_t Load32(Z_pdfium_instance_t* module, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, ModuleBytes(module, address, 4), 4);
    return value;
}

// Days since 1970-01-01 to a civil date, for any day count the module can pass.
struct CivilDate {
    int64_t year;
    int month;  // 0-11
    int day;    // 1-31
};

CivilDate CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 2 : shiftedMonth - 10);
    return {yearOfEra + era * 400 + (month <= 1 ? 1 : 0), month, day};
}

bool IsLeapYear(int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Fills the module's struct tm (nine 32-bit fields, then the offset from UTC) for a UTC time.
void StoreUtcTime(Z_pdfium_instance_t* module, uint32_t lowSeconds, uint32_t highSeconds, uint32_t tm) {
    const int64_t seconds = static_cast<int64_t>((uint64_t{highSeconds} << 32) | lowSeconds);
    const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int64_t secondOfDay = seconds - days * 86400;
    const CivilDate date = CivilFromDays(days);
    static constexpr int DaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int dayOfYear = DaysBeforeMonth[date.month] + date.day - 1 + (date.month > 1 && IsLeapYear(date.year) ? 1 : 0);
    const int64_t weekday = ((days % 7) + 11) % 7;  // 1970-01-01 was a Thursday
    const uint32_t fields[] = {
        static_cast<uint32_t>(secondOfDay % 60),        static_cast<uint32_t>(secondOfDay / 60 % 60),
        static_cast<uint32_t>(secondOfDay / 3600),      static_cast<uint32_t>(date.day),
        static_cast<uint32_t>(date.month),              static_cast<uint32_t>(date.year - 1900),
        static_cast<uint32_t>(weekday),                 static_cast<uint32_t>(dayOfYear),
        0,  // not daylight saving time
        0,  // offset from UTC in seconds
    };
    std::memcpy(ModuleBytes(module, tm, sizeof fields), fields, sizeof fields);
}

template <typename Result, typename... Args>
Result CallTableEntry(Z_pdfium_instance_t* module, uint32_t index, Args... args) {
    static const uint32_t type = [] {
        if constexpr (std::is_void_v<Result>) {
            return wasm_rt_register_func_type(sizeof...(Args), 0, (static_cast<void>(sizeof(Args)), WASM_RT_I32)...);
        } else {
            return wasm_rt_register_func_type(sizeof...(Args), 1, (static_cast<void>(sizeof(Args)), WASM_RT_I32)...,
                                              WASM_RT_I32);
        }
    }();
    const wasm_rt_funcref_table_t& table = module->w2c___indirect_function_table;
    if (index >= table.size || table.data[index].func == nullptr || table.data[index].func_type != type) {
        Trap(WASM_RT_TRAP_CALL_INDIRECT);
    }
    const auto function = reinterpret_cast<Result (*)(void*, Args...)>(table.data[index].func);
    return function(table.data[index].module_instance, args...);
}

// Emscripten's setjmp/longjmp emulation: a function that called setjmp makes its calls through
// invoke_*; a longjmp unwinds to the innermost invoke, which restores the module's stack and
// reports the jump through setThrew so that the module's own code picks the matching setjmp.
template <typename Result, typename... Args>
Result Invoke(Z_env_instance_t* env, uint32_t index, Args... args) {
    Z_pdfium_instance_t* const module = env->module;
    const uint32_t stack = Z_pdfiumZ_emscripten_stack_get_current(module);
    const uint32_t depth = wasm_rt_call_stack_depth;
    std::jmp_buf target;
    std::jmp_buf*& innermost = pdfium_bridge::InnermostLongjmpTarget();
    std::jmp_buf* const outer = innermost;
    innermost = &target;
    if (setjmp(target) == 0) {
        if constexpr (std::is_void_v<Result>) {
            CallTableEntry<Result>(module, index, args...);
            innermost = outer;
            return;
        } else {
            const Result result = CallTableEntry<Result>(module, index, args...);
            innermost = outer;
            return result;
        }
    }
    innermost = outer;
    Z_pdfiumZ__emscripten_stack_restore(module, stack);
    wasm_rt_call_stack_depth = depth;
    Z_pdfiumZ_setThrew(module, 1, 0);
    if constexpr (!std::is_void_v<Result>) {
        return 0;
    }
}

}  // namespace

extern "C" {

void Z_envZ___assert_fail(Z_env_instance_t*, u32, u32, u32, u32) {
    Trap(WASM_RT_TRAP_UNREACHABLE);
}

void Z_envZ__abort_js(Z_env_instance_t*) {
    Trap(WASM_RT_TRAP_UNREACHABLE);
}

u32 Z_envZ___syscall_fcntl64(Z_env_instance_t*, u32, u32, u32) {
    return NegativeErrno(ErrnoBadFile);
}

u32 Z_envZ___syscall_fstat64(Z_env_instance_t*, u32, u32) {
    return NegativeErrno(ErrnoBadFile);
}

u32 Z_envZ___syscall_ftruncate64(Z_env_instance_t*, u32, u32, u32) {
    return NegativeErrno(ErrnoBadFile);
}

u32 Z_envZ___syscall_getdents64(Z_env_instance_t*, u32, u32, u32) {
    return NegativeErrno(ErrnoBadFile);
}

u32 Z_envZ___syscall_ioctl(Z_env_instance_t*, u32 fd, u32, u32) {
    return NegativeErrno(IsConsole(fd) ? ErrnoNotTty : ErrnoBadFile);
}

u32 Z_envZ___syscall_lstat64(Z_env_instance_t*, u32, u32) {
    return NegativeErrno(ErrnoNoEntry);
}

u32 Z_envZ___syscall_newfstatat(Z_env_instance_t*, u32, u32, u32, u32) {
    return NegativeErrno(ErrnoNoEntry);
}

u32 Z_envZ___syscall_openat(Z_env_instance_t*, u32, u32, u32, u32) {
    return NegativeErrno(ErrnoNoEntry);
}

u32 Z_envZ___syscall_rmdir(Z_env_instance_t*, u32) {
    return NegativeErrno(ErrnoNoEntry);
}

u32 Z_envZ___syscall_stat64(Z_env_instance_t*, u32, u32) {
    return NegativeErrno(ErrnoNoEntry);
}

u32 Z_envZ___syscall_unlinkat(Z_env_instance_t*, u32, u32, u32) {
    return NegativeErrno(ErrnoNoEntry);
}

void Z_envZ__emscripten_memcpy_js(Z_env_instance_t* env, u32 dest, u32 src, u32 count) {
    uint8_t* const to = ModuleBytes(env->module, dest, count);
    const uint8_t* const from = ModuleBytes(env->module, src, count);
    std::memmove(to, from, count);
}

void Z_envZ__emscripten_throw_longjmp(Z_env_instance_t*) {
    std::jmp_buf* const target = pdfium_bridge::InnermostLongjmpTarget();
    if (target == nullptr) {
        Trap(WASM_RT_TRAP_UNREACHABLE);
    }
    std::longjmp(*target, 1);
}

void Z_envZ__gmtime_js(Z_env_instance_t* env, u32 low, u32 high, u32 tm) {
    StoreUtcTime(env->module, low, high, tm);
}

void Z_envZ__localtime_js(Z_env_instance_t* env, u32 low, u32 high, u32 tm) {
    StoreUtcTime(env->module, low, high, tm);
}

void Z_envZ__tzset_js(Z_env_instance_t* env, u32 timezone, u32 daylight, u32 standardName, u32 summerName) {
    Store32(env->module, timezone, 0);
    Store32(env->module, daylight, 0);
    std::memcpy(ModuleBytes(env->module, standardName, 4), "UTC", 4);
    std::memcpy(ModuleBytes(env->module, summerName, 4), "UTC", 4);
}

f64 Z_envZ_emscripten_date_now(Z_env_instance_t*) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    constexpr uint64_t UnixEpochTicks = 116444736000000000;  // 1970-01-01 in 100 ns units since 1601
    return static_cast<f64>(ticks - UnixEpochTicks) / 10000.0;
}

// The most the module's memory may grow to: its own limit, or a lower one that the test suite sets through
// PDFIUM_BRIDGE_MEMORY_LIMIT_MB so that it can see the memory run out after a few inputs.
uint64_t MemoryLimit(const wasm_rt_memory_t& memory) {
    constexpr uint64_t PageSize = 65536;
    const uint64_t moduleLimit = uint64_t{memory.max_pages} * PageSize;
    return pdfium_bridge::LoweredLimit(L"PDFIUM_BRIDGE_MEMORY_LIMIT_MB", moduleLimit >> 20) << 20;
}

// Grows geometrically like the module's own JavaScript host, so that many small growths do not
// each cost a commit; backs off to smaller steps, and last to the exact request, when the larger size is not
// available. A refusal is noted on the instance: the module's allocation fails, and the bridge then reports
// the memory as run out rather than the file as broken.
u32 Z_envZ_emscripten_resize_heap(Z_env_instance_t* env, u32 requested) {
    wasm_rt_memory_t& memory = env->module->w2c_memory;
    constexpr uint64_t PageSize = 65536;
    const uint64_t oldSize = memory.size;
    const uint64_t maxSize = MemoryLimit(memory);
    if (requested <= oldSize) {
        return 1;
    }
    if (requested <= maxSize) {
        const uint64_t exact = (uint64_t{requested} + PageSize - 1) / PageSize * PageSize;
        for (uint64_t cutDown = 1; cutDown <= 8; cutDown *= 2) {
            const uint64_t overGrown =
                cutDown == 8 ? exact : std::min(oldSize + oldSize / (5 * cutDown), uint64_t{requested} + (96u << 20));
            const uint64_t wanted = std::min(maxSize, (std::max(exact, overGrown) + PageSize - 1) / PageSize * PageSize);
            const uint32_t delta = static_cast<uint32_t>((wanted - oldSize + PageSize - 1) / PageSize);
            if (wasm_rt_grow_memory(&memory, delta) != UINT32_MAX) {
                return 1;
            }
        }
    }
    pdfium_bridge::ModuleInstance::Of(env->module).RefuseGrowth();
    return 0;
}

u32 Z_envZ_invoke_ii(Z_env_instance_t* env, u32 index, u32 a) {
    return Invoke<u32>(env, index, a);
}

u32 Z_envZ_invoke_iii(Z_env_instance_t* env, u32 index, u32 a, u32 b) {
    return Invoke<u32>(env, index, a, b);
}

u32 Z_envZ_invoke_iiii(Z_env_instance_t* env, u32 index, u32 a, u32 b, u32 c) {
    return Invoke<u32>(env, index, a, b, c);
}

u32 Z_envZ_invoke_iiiii(Z_env_instance_t* env, u32 index, u32 a, u32 b, u32 c, u32 d) {
    return Invoke<u32>(env, index, a, b, c, d);
}

void Z_envZ_invoke_v(Z_env_instance_t* env, u32 index) {
    Invoke<void>(env, index);
}

void Z_envZ_invoke_vi(Z_env_instance_t* env, u32 index, u32 a) {
    Invoke<void>(env, index, a);
}

void Z_envZ_invoke_vii(Z_env_instance_t* env, u32 index, u32 a, u32 b) {
    Invoke<void>(env, index, a, b);
}

void Z_envZ_invoke_viii(Z_env_instance_t* env, u32 index, u32 a, u32 b, u32 c) {
    Invoke<void>(env, index, a, b, c);
}

void Z_envZ_invoke_viiii(Z_env_instance_t* env, u32 index, u32 a, u32 b, u32 c, u32 d) {
    Invoke<void>(env, index, a, b, c, d);
}

void Z_envZ_invoke_viiiiiiiii(Z_env_instance_t* env, u32 index, u32 a, u32 b, u32 c, u32 d, u32 e, u32 f, u32 g,
                              u32 h, u32 i) {
    Invoke<void>(env, index, a, b, c, d, e, f, g, h, i);
}

u32 Z_wasi_snapshot_preview1Z_environ_get(Z_wasi_snapshot_preview1_instance_t*, u32, u32) {
    return 0;  // the environment is empty
}

u32 Z_wasi_snapshot_preview1Z_environ_sizes_get(Z_wasi_snapshot_preview1_instance_t* wasi, u32 count, u32 bytes) {
    Store32(wasi->module, count, 0);
    Store32(wasi->module, bytes, 0);
    return 0;
}

u32 Z_wasi_snapshot_preview1Z_fd_close(Z_wasi_snapshot_preview1_instance_t*, u32) {
    return ErrnoBadFile;
}

u32 Z_wasi_snapshot_preview1Z_fd_read(Z_wasi_snapshot_preview1_instance_t*, u32, u32, u32, u32) {
    return ErrnoBadFile;
}

u32 Z_wasi_snapshot_preview1Z_fd_seek(Z_wasi_snapshot_preview1_instance_t*, u32 fd, u32, u32, u32, u32) {
    return IsConsole(fd) ? ErrnoSeekPipe : ErrnoBadFile;
}

u32 Z_wasi_snapshot_preview1Z_fd_sync(Z_wasi_snapshot_preview1_instance_t*, u32) {
    return ErrnoBadFile;
}

// Console output (diagnostics printed by the library) is accepted and dropped.
u32 Z_wasi_snapshot_preview1Z_fd_write(Z_wasi_snapshot_preview1_instance_t* wasi, u32 fd, u32 iovs, u32 count,
                                        u32 written) {
    if (!IsConsole(fd)) {
        return ErrnoBadFile;
    }
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        total += Load32(wasi->module, iovs + i * 8 + 4);
    }
    Store32(wasi->module, written, total);
    return 0;
}

}  // extern "C"
