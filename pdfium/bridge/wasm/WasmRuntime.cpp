// The runtime functions that wasm2c's generated code calls: traps, function types, memory and tables.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wasm/LinearMemory.h"
#include "wasm/TrapGuard.h"
#include "wasm-rt.h"

namespace {

// Two registrations count as the same type only when both lists match element by element, which
// the defaulted equality compares; this is what lets a repeated signature get back its earlier id.
struct FunctionType {
    std::vector<wasm_rt_type_t> params;
    std::vector<wasm_rt_type_t> results;
    bool operator==(const FunctionType&) const = default;
};

// Registered once per process and never freed: the ids are baked into the module's tables.
std::vector<FunctionType>& FunctionTypes() {
    static std::vector<FunctionType> types;
    return types;
}

}  // namespace

extern "C" {

// The nested-call counter the generated code updates. RunTrapGuardedRaw sets it to 0 on entry and
// again after a trap, because a trap skips the frames that would have counted it back down.
uint32_t wasm_rt_call_stack_depth = 0;

void wasm_rt_trap(wasm_rt_trap_t code) {
    pdfium_bridge::Trap(code);
}

// There is no separate setup step: the type list is built on first use and the depth counter
// starts at 0.
bool wasm_rt_is_initialized(void) {
    return true;
}

// Reads the params type codes and then the results type codes from the variadic list, which arrive
// promoted to int. It returns a 1-based id: the first distinct signature gets 1 and the next gets
// 2. Registering (i32)->i32 twice gives the same id both times, found by a linear search.
uint32_t wasm_rt_register_func_type(uint32_t params, uint32_t results, ...) {
    FunctionType type;
    va_list args;
    va_start(args, results);
    for (uint32_t i = 0; i < params; ++i) {
        type.params.push_back(static_cast<wasm_rt_type_t>(va_arg(args, int)));
    }
    for (uint32_t i = 0; i < results; ++i) {
        type.results.push_back(static_cast<wasm_rt_type_t>(va_arg(args, int)));
    }
    va_end(args);
    auto& types = FunctionTypes();
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] == type) {
            // Ids are index plus one, so 0 is never handed out.
            return static_cast<uint32_t>(i + 1);
        }
    }
    types.push_back(std::move(type));
    return static_cast<uint32_t>(types.size());
}

void wasm_rt_allocate_memory(wasm_rt_memory_t* memory, uint32_t initial_pages, uint32_t max_pages) {
    if (!pdfium_bridge::AllocateLinearMemory(*memory, initial_pages, max_pages)) {
        // A failed allocation becomes an out-of-bounds trap, which ends the guarded call rather
        // than the process.
        pdfium_bridge::Trap(WASM_RT_TRAP_OOB);
    }
}

uint32_t wasm_rt_grow_memory(wasm_rt_memory_t* memory, uint32_t pages) {
    return pdfium_bridge::GrowLinearMemory(*memory, pages);
}

void wasm_rt_free_memory(wasm_rt_memory_t* memory) {
    pdfium_bridge::FreeLinearMemory(*memory);
}

void wasm_rt_allocate_funcref_table(wasm_rt_funcref_table_t* table, uint32_t elements, uint32_t max_elements) {
    // calloc zeroes every slot, so each entry starts as a null funcref. For zero elements a null
    // pointer is not treated as a failure.
    table->data = static_cast<wasm_rt_funcref_t*>(std::calloc(elements, sizeof(wasm_rt_funcref_t)));
    if (table->data == nullptr && elements != 0) {
        pdfium_bridge::Trap(WASM_RT_TRAP_OOB);
    }
    table->size = elements;
    table->max_size = max_elements;
}

void wasm_rt_free_funcref_table(wasm_rt_funcref_table_t* table) {
    std::free(table->data);
    *table = {};
}

uint32_t wasm_rt_grow_funcref_table(wasm_rt_funcref_table_t* table, uint32_t delta, wasm_rt_funcref_t init) {
    const uint32_t oldSize = table->size;
    // Summed in 64 bits so the total cannot wrap: 0xFFFFFFF0 + 0x20 is 0x100000010, which is above
    // any 32-bit max_size and is refused instead of shrinking the table.
    const uint64_t newSize = uint64_t{oldSize} + delta;
    if (newSize > table->max_size) {
        return UINT32_MAX;
    }
    auto* data = static_cast<wasm_rt_funcref_t*>(std::realloc(table->data, newSize * sizeof(wasm_rt_funcref_t)));
    // When realloc fails, the old block still belongs to the table and its size is unchanged.
    if (data == nullptr) {
        return UINT32_MAX;
    }
    for (uint64_t i = oldSize; i < newSize; ++i) {
        data[i] = init;
    }
    table->data = data;
    table->size = static_cast<uint32_t>(newSize);
    // The size before growing, as memory.grow reports it; UINT32_MAX signals that the table could
    // not grow.
    return oldSize;
}

}  // extern "C"
