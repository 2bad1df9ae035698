#!/usr/bin/env python3
"""Fails the build when the module's deepest allowed call chain could overflow the module thread's stack.

The generated code counts calls and traps past the depth limit; that only protects the stack of the
bridge's thread that runs the module if the limit times the largest frame fits in its budget (the
stack less what the bridge and the system use below the module). GCC's -fstack-usage files give
every frame's size.

usage: check_stack_budget.py <object-dir> <max-call-depth> <budget-bytes>
"""
import pathlib
import sys

# Return address and alignment padding, which the reported frame sizes may leave out.
CALL_OVERHEAD = 16


def main():
    object_dir, depth, budget = pathlib.Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    largest, where, dynamic = 0, None, []
    reports = list(object_dir.rglob("*.su"))
    if not reports:
        sys.exit(f"check_stack_budget: no stack usage reports under {object_dir}")
    for report in reports:
        for line in report.read_text().splitlines():
            location, size, kind = line.rsplit("\t", 2)
            if "w2c_" not in location:
                continue
            if "dynamic" in kind and "bounded" not in kind:
                dynamic.append(location)
            if int(size) > largest:
                largest, where = int(size), location
    if dynamic:
        sys.exit(f"check_stack_budget: unbounded frames in generated code: {dynamic[:5]}")
    worst = depth * (largest + CALL_OVERHEAD)
    print(f"stack budget: {depth} calls x {largest + CALL_OVERHEAD} bytes (largest frame {where}) = "
          f"{worst} of {budget} bytes")
    if worst > budget:
        sys.exit("check_stack_budget: lower the call depth limit or raise the budget")
    return 0


if __name__ == "__main__":
    sys.exit(main())
