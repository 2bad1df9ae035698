#!/usr/bin/env python3
"""Splits wasm2c's single translation unit into units that compile in parallel.

One 50 MB unit takes minutes and gigabytes to compile; the function bodies are
independent once every function is declared, so they are spread by size over
N units that share one header (the runtime prelude and all declarations).
The module unit keeps the data and element segments, instantiation and the
export wrappers that the bridge uses.

The import list is checked against the one the bridge implements: a package
that needs another host function must fail the build, not the first merge.

Every function entry and every loop head also asks whether the bridge wants the
call stopped (its time bound ran out): the entry's call-depth check compares with
a limit the bridge can lower to 0, and loop heads test that limit, so a call that
spins traps within one iteration whatever it is doing.

The module's memcpy, memmove and memset (its C library's, copying or storing
a word at a time with a bounds check on each access) get bodies that check
the whole range once and then call the host's own; each is recognised by
the code that starts it and must be found exactly once.

zlib's compress(), through which PDFium deflates the streams it compresses on
save, asks the bridge for the level of each stream as it starts (the bridge
stores data that would hardly shrink); it too must be found exactly once.

malloc and free become the bridge's, which keeps small freed blocks for the
next request of their size and passes the rest to the module's heap under new
names. The bridge reads that heap's block headers, so the build fails unless
malloc rounds requests and free reads headers the way it expects.

usage: split_wasm2c.py <module.c> <module.h> <imports.txt> <exports.txt> <units> <out-dir>
"""
import os
import re
import sys

DEF_START = re.compile(r"^static [A-Za-z0-9_]+ (w2c_[A-Za-z0-9_]+)\(")
EXPORT_WRAPPER = re.compile(r"^/\* export: '([^']+)' \*/$")
IMPORT_NOTE = re.compile(r"^/\* import: '([^']+)' '([^']+)' \*/$")
LOOP_HEAD = re.compile(r"^(\s*w2c_L\d+:) $", re.MULTILINE)

# wasm2c's call-depth check, which compares with a constant fixed at compile time ...
DEPTH_CHECK = """#if WASM_RT_USE_STACK_DEPTH_COUNT
#define FUNC_PROLOGUE                                            \\
  if (++wasm_rt_call_stack_depth > WASM_RT_MAX_CALL_STACK_DEPTH) \\
    TRAP(EXHAUSTION);

#define FUNC_EPILOGUE --wasm_rt_call_stack_depth
#else
#define FUNC_PROLOGUE

#define FUNC_EPILOGUE
#endif
"""
# ... becomes one against the bridge's limit, which the bridge lowers to 0 to stop a call; loop heads
# test it too. Volatile: the bridge writes it from another thread while the module runs.
STOPPABLE_CHECK = """/* The bridge's call-depth limit; it lowers it to 0 to stop the running call. */
extern volatile u32 pdfium_bridge_depth_limit;
WASM_RT_NO_RETURN void pdfium_bridge_limit_reached(void);
#define FUNC_PROLOGUE                                       \\
  if (++wasm_rt_call_stack_depth > pdfium_bridge_depth_limit) \\
    pdfium_bridge_limit_reached();
#define FUNC_EPILOGUE --wasm_rt_call_stack_depth
#define LOOP_HEAD                                 \\
  if (UNLIKELY(pdfium_bridge_depth_limit == 0)) \\
    pdfium_bridge_limit_reached();
"""


def fail(message):
    sys.exit("split_wasm2c: " + message)


def index_of(lines, prefix, start=0):
    for i in range(start, len(lines)):
        if lines[i].startswith(prefix):
            return i
    fail(f"no line starting with {prefix!r}")


def check_imports(header_lines, imports_file):
    found = {f"{m}.{n}" for m, n in (IMPORT_NOTE.match(l).groups()
                                     for l in header_lines if IMPORT_NOTE.match(l))}
    with open(imports_file) as f:
        expected = {l.strip() for l in f if l.strip() and not l.startswith("#")}
    if found != expected:
        fail("the module's imports differ from the bridge's:\n"
             f"  not implemented: {sorted(found - expected)}\n"
             f"  no longer imported: {sorted(expected - found)}")


def read_exports(exports_file):
    with open(exports_file) as f:
        return {l.strip() for l in f if l.strip() and not l.startswith("#")}


# The opening statements of the C library's memmove (after its declarations): return at once when the
# ranges are the same, call memcpy when they do not overlap. MEMCPY stands for memcpy's name.
MEMMOVE_OPENING = """  w2c_i0 = w2c_p0;
  w2c_i1 = w2c_p1;
  w2c_i0 = w2c_i0 == w2c_i1;
  if (w2c_i0) {goto w2c_B0;}
  w2c_i0 = w2c_p1;
  w2c_i1 = w2c_p2;
  w2c_i2 = w2c_p0;
  w2c_i1 += w2c_i2;
  w2c_l3 = w2c_i1;
  w2c_i0 -= w2c_i1;
  w2c_i1 = 0u;
  w2c_i2 = w2c_p2;
  w2c_i3 = 1u;
  w2c_i2 <<= (w2c_i3 & 31);
  w2c_i1 -= w2c_i2;
  w2c_i0 = w2c_i0 > w2c_i1;
  if (w2c_i0) {goto w2c_B1;}
  w2c_i0 = w2c_p0;
  w2c_i1 = w2c_p1;
  w2c_i2 = w2c_p2;
  w2c_i0 = MEMCPY(instance, w2c_i0, w2c_i1, w2c_i2);
"""
# The opening statements of the C library's memset: return when the count is 0, else store the byte at
# both ends first.
MEMSET_OPENING = """  w2c_i0 = w2c_p2;
  w2c_i0 = !(w2c_i0);
  if (w2c_i0) {goto w2c_B0;}
  w2c_i0 = w2c_p0;
  w2c_i1 = w2c_p1;
  i32_store8(&instance->w2c_memory, (u64)(w2c_i0), w2c_i1);
  w2c_i0 = w2c_p0;
  w2c_i1 = w2c_p2;
  w2c_i0 += w2c_i1;
  w2c_l3 = w2c_i0;
  w2c_i1 = 4294967295u;
  w2c_i0 += w2c_i1;
  w2c_i1 = w2c_p1;
  i32_store8(&instance->w2c_memory, (u64)(w2c_i0), w2c_i1);
"""
MEMORY_SIGNATURE = re.compile(r"^u32 (w2c_[A-Za-z0-9_]+)\(Z_pdfium_instance_t\* instance, u32 w2c_p0, u32 w2c_p1, "
                              r"u32 w2c_p2\) \{\n")
# A count of 0 touches no memory, as in the C library; otherwise the whole range is checked once.
HOST_BODY = """u32 {name}(Z_pdfium_instance_t* instance, u32 w2c_p0, u32 w2c_p1, u32 w2c_p2) {{
  FUNC_PROLOGUE;
  if (w2c_p2 != 0) {{
    RANGE_CHECK((&instance->w2c_memory), w2c_p0, w2c_p2);
    {operation}
  }}
  FUNC_EPILOGUE;
  return w2c_p0;
}}

"""
HOST_MOVE = """RANGE_CHECK((&instance->w2c_memory), w2c_p1, w2c_p2);
    memmove(instance->w2c_memory.data + w2c_p0, instance->w2c_memory.data + w2c_p1, w2c_p2);"""
HOST_SET = "memset(instance->w2c_memory.data + w2c_p0, (int)(w2c_p1 & 0xFF), w2c_p2);"


def only_one(bodies, what, test):
    """The index of the one body that passes test; the build fails unless exactly one does."""
    found = [i for i, body in enumerate(bodies) if test(body)]
    if len(found) != 1:
        fail(f"{what} found {len(found)} times, wanted once")
    return found[0]


def the_one(bodies, what, test):
    index = only_one(bodies, what, test)
    match = MEMORY_SIGNATURE.match(bodies[index])
    if not match:
        fail(f"{what} does not take (dest, source or byte, count)")
    return index, match.group(1)


def serve_memory_operations_by_host(bodies):
    memcpy, memcpy_name = the_one(bodies, "memcpy", lambda b: "(*Z_envZ__emscripten_memcpy_js)(" in b)
    memmove_opening = MEMMOVE_OPENING.replace("MEMCPY", memcpy_name)
    memmove, memmove_name = the_one(bodies, "memmove", lambda b: memmove_opening in b)
    memset, memset_name = the_one(bodies, "memset", lambda b: MEMSET_OPENING in b and "16843009u" in b)
    bodies[memcpy] = HOST_BODY.format(name=memcpy_name, operation=HOST_MOVE)
    bodies[memmove] = HOST_BODY.format(name=memmove_name, operation=HOST_MOVE)
    bodies[memset] = HOST_BODY.format(name=memset_name, operation=HOST_SET)


# compress(dest, destLen, source, sourceLen) with compress2 inlined: deflateInit_(&stream, Z_DEFAULT_COMPRESSION,
# ZLIB_VERSION, sizeof(z_stream)), the stream 56 bytes in wasm32. The level's constant becomes the bridge's choice.
COMPRESS_SIGNATURE = re.compile(r"^u32 w2c_[A-Za-z0-9_]+\(Z_pdfium_instance_t\* instance, u32 w2c_p0, u32 w2c_p1, "
                                r"u32 w2c_p2, u32 w2c_p3\) \{\n")
COMPRESS_INIT = re.compile(r"\n  w2c_i1 = 4294967295u;\n(  w2c_i2 = \d+u;\n  w2c_i3 = 56u;\n"
                           r"  w2c_i0 = w2c_[A-Za-z0-9_]+\(instance, w2c_i0, w2c_i1, w2c_i2, w2c_i3\);\n)")
CHOSEN_LEVEL = r"\n  w2c_i1 = pdfium_bridge_deflate_level(instance, w2c_p2, w2c_p3, 4294967295u);\n\1"
DEFLATE_LEVEL_DECLARATION = """
/* The bridge's choice of zlib level for a stream about to be compressed (DeflateLevel.h). */
u32 pdfium_bridge_deflate_level(void* module, u32 data, u32 size, u32 asked);
"""


def deflate_level_from_bridge(bodies):
    compress = only_one(bodies, "zlib's compress", lambda b: COMPRESS_SIGNATURE.match(b) and
                        len(COMPRESS_INIT.findall(b)) == 1 and "w2c_p2" in b and "w2c_p3" in b)
    bodies[compress] = COMPRESS_INIT.sub(CHOSEN_LEVEL, bodies[compress])


# The heap's malloc rounds a small request n to its chunk size (n + 11) & ~7, at least 16: a 4-byte header and
# 8-byte alignment. Its free finds the header at p - 4 and the chunk size in it under the three flag bits.
HEAP_MALLOC = "u32 w2c_malloc(Z_pdfium_instance_t* instance, u32 w2c_p0) {\n"
HEAP_ROUNDING = ("  w2c_i1 = 16u;\n  w2c_i2 = w2c_p0;\n  w2c_i3 = 11u;\n  w2c_i2 += w2c_i3;\n  w2c_i3 = 504u;\n"
                 "  w2c_i2 &= w2c_i3;\n")
HEAP_FREE = "void w2c_free(Z_pdfium_instance_t* instance, u32 w2c_p0) {\n"
HEAP_HEADER = ("  w2c_i2 = 4294967292u;\n  w2c_i1 += w2c_i2;\n  w2c_i1 = i32_load(&instance->w2c_memory, (u64)(w2c_i1));\n"
               "  w2c_l2 = w2c_i1;\n  w2c_i2 = 4294967288u;\n  w2c_i1 &= w2c_i2;\n")
HEAP_IN_USE = "  w2c_i1 = 2u;\n  w2c_i0 &= w2c_i1;\n"
BRIDGE_HEAP = """u32 w2c_malloc(Z_pdfium_instance_t* instance, u32 w2c_p0) {
  return pdfium_bridge_malloc(instance, w2c_p0);
}

void w2c_free(Z_pdfium_instance_t* instance, u32 w2c_p0) {
  pdfium_bridge_free(instance, w2c_p0);
}

"""
BRIDGE_HEAP_DECLARATIONS = """
/* malloc and free as the module calls them are the bridge's (ModuleHeap.h); the module's heap is renamed. */
u32 pdfium_bridge_malloc(void* module, u32 size);
void pdfium_bridge_free(void* module, u32 address);
u32 w2c_heap_malloc(Z_pdfium_instance_t* instance, u32 size);
void w2c_heap_free(Z_pdfium_instance_t* instance, u32 address);
"""


def heap_through_bridge(bodies):
    malloc = only_one(bodies, "the heap's malloc", lambda b: b.startswith(HEAP_MALLOC))
    free = only_one(bodies, "the heap's free", lambda b: b.startswith(HEAP_FREE))
    if HEAP_ROUNDING not in bodies[malloc]:
        fail("the heap's malloc does not round requests as the bridge expects")
    if HEAP_HEADER not in bodies[free] or HEAP_IN_USE not in bodies[free]:
        fail("the heap's free does not read block headers as the bridge expects")
    bodies[malloc] = bodies[malloc].replace("w2c_malloc(", "w2c_heap_malloc(", 1)
    bodies[free] = bodies[free].replace("w2c_free(", "w2c_heap_free(", 1)
    bodies.append(BRIDGE_HEAP)


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    module_c, module_h, imports_file, exports_file, units, out_dir = sys.argv[1:7]
    units = int(units)
    with open(module_h) as f:
        header_lines = f.read().splitlines(keepends=True)
    check_imports([l.rstrip("\n") for l in header_lines], imports_file)
    wanted_exports = read_exports(exports_file)

    with open(module_c) as f:
        lines = f.read().splitlines(keepends=True)

    module_state = index_of(lines, "static bool s_module_initialized")
    func_types_decl = index_of(lines, "static u32 func_types[", module_state)
    init_types = index_of(lines, "static void init_func_types(void) {", func_types_decl)
    init_types_end = index_of(lines, "}", init_types) + 1
    segments = index_of(lines, "static void init_globals(", init_types_end)
    first_def = next(i for i in range(segments, len(lines)) if DEF_START.match(lines[i]))
    tail = index_of(lines, "/* export: ", first_def)

    # Shared header: the prelude, the shared type table and every function declared extern.
    prelude = "".join(lines[:module_state])
    if DEPTH_CHECK not in prelude:
        fail("wasm2c's call-depth check is not the one this tool replaces")
    header = ["#pragma once\n", prelude.replace(DEPTH_CHECK, STOPPABLE_CHECK)]
    header.append("extern " + lines[func_types_decl][len("static "):])
    for line in lines[init_types_end:segments]:
        header.append(line[len("static "):] if line.startswith("static ") else line)
    header.append(DEFLATE_LEVEL_DECLARATION)
    header.append(BRIDGE_HEAP_DECLARATIONS)
    write_if_changed(os.path.join(out_dir, "pdfium_split.h"), "".join(header))

    # Function bodies, each from its first line to the next definition's first line.
    starts = [i for i in range(first_def, tail) if DEF_START.match(lines[i])]
    bodies = []
    for k, start in enumerate(starts):
        end = starts[k + 1] if k + 1 < len(starts) else tail
        text = LOOP_HEAD.sub(r"\1 LOOP_HEAD", "".join(lines[start:end]))
        bodies.append(text[len("static "):])
    if not any("LOOP_HEAD" in body for body in bodies):
        fail("no loop heads found: wasm2c's loop labels have changed")
    serve_memory_operations_by_host(bodies)
    deflate_level_from_bridge(bodies)
    heap_through_bridge(bodies)
    bins = [[] for _ in range(units)]
    sizes = [0] * units
    for body in sorted(bodies, key=len, reverse=True):
        smallest = sizes.index(min(sizes))
        bins[smallest].append(body)
        sizes[smallest] += len(body)
    for n, chunk in enumerate(bins):
        write_if_changed(os.path.join(out_dir, f"pdfium_part{n:02d}.c"),
                         '#include "pdfium_split.h"\n\n' + "".join(chunk))

    # Module unit: state, types, segments, the wanted export wrappers, instantiation.
    module = ['#include "pdfium_split.h"\n\n']
    module += lines[module_state:func_types_decl]
    module.append(lines[func_types_decl][len("static "):])
    module += lines[func_types_decl + 1:init_types_end]
    module += lines[segments:first_def]
    kept = set()
    i = tail
    while i < len(lines):
        match = EXPORT_WRAPPER.match(lines[i].rstrip("\n"))
        if match:
            end = i + 1
            while end < len(lines) and not lines[end].startswith("}"):
                end += 1
            end += 1
            if match.group(1) in wanted_exports:
                module += lines[i:end]
                kept.add(match.group(1))
            i = end
            continue
        module.append(lines[i])
        i += 1
    missing = wanted_exports - kept
    if missing:
        fail(f"the module does not export {sorted(missing)}")
    write_if_changed(os.path.join(out_dir, "pdfium_module.c"), "".join(module))
    return 0


if __name__ == "__main__":
    sys.exit(main())
