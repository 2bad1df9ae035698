#!/usr/bin/env python3
"""Static checks of a Windows PE file, run natively: machine, exported names, imported DLLs and functions,
and resources.

usage: pe_check.py FILE --machine i386 --exports A,B,... [--imports-only-system] [--refuse-imports F,...]
                   [--resources TYPE:ID,...]
"""
import argparse
import struct
import sys

# DLLs that every supported Windows provides; anything else would have to ship beside the file.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll",
               "shell32.dll", "comctl32.dll", "comdlg32.dll", "shlwapi.dll", "msvcrt.dll", "ntdll.dll",
               "version.dll", "uuid.dll", "ws2_32.dll", "bcrypt.dll", "api-ms-win-core-synch-l1-2-0.dll"}
MACHINES = {"i386": 0x14C, "amd64": 0x8664}
RESOURCE_TYPES = {"VERSION": 16, "ICON": 3, "BITMAP": 2, "DIALOG": 5}


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an MZ file")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, optional_size, self.characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if self.magic == 0x10B else 112)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, vaddr, rsize, raddr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((vaddr, max(vsize, rsize), raddr))

    def offset(self, rva):
        for vaddr, size, raddr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + raddr
        raise ValueError(f"rva {rva:#x} outside every section")

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def exports(self):
        rva, size = self.directories[0]
        if not rva:
            return []
        fields = struct.unpack_from("<IIHHIIIIIII", self.data, self.offset(rva))
        count, names = fields[7], fields[9]
        return [self.cstring(struct.unpack_from("<I", self.data, self.offset(names) + 4 * i)[0]) for i in range(count)]

    def exported_function_count(self):
        rva, _ = self.directories[0]
        return struct.unpack_from("<IIHHIIIIIII", self.data, self.offset(rva))[6] if rva else 0

    def imports(self):
        rva, _ = self.directories[1]
        result, at = [], self.offset(rva) if rva else None
        while at is not None:
            entry = struct.unpack_from("<IIIII", self.data, at)
            if not any(entry):
                break
            result.append(self.cstring(entry[3]))
            at += 20
        return result

    def imported_functions(self):
        """Names of the functions imported by name, over every DLL; ordinal imports are skipped."""
        rva, _ = self.directories[1]
        wide = self.magic == 0x20B
        entry_size, ordinal_flag = (8, 1 << 63) if wide else (4, 1 << 31)
        names, at = [], self.offset(rva) if rva else None
        while at is not None:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, at)
            if not any((lookup, name, thunks)):
                break
            table = self.offset(lookup or thunks)
            while True:
                value = struct.unpack_from("<Q" if wide else "<I", self.data, table)[0]
                if value == 0:
                    break
                if not value & ordinal_flag:
                    names.append(self.cstring((value & 0x7FFFFFFF) + 2))  # after the two-byte hint
                table += entry_size
            at += 20
        return names

    def resources(self):
        """(type, id) pairs at the first two levels of the resource tree; named entries are skipped."""
        rva, _ = self.directories[2]
        if not rva:
            return set()
        base = self.offset(rva)

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                yield name, target

        found = set()
        for type_name, type_target in entries(base):
            if type_target & 0x80000000:
                for id_name, _ in entries(base + (type_target & 0x7FFFFFFF)):
                    if not id_name & 0x80000000:
                        found.add((type_name, id_name))
        return found

    def resource_type_names(self):
        rva, _ = self.directories[2]
        base = self.offset(rva)
        named, ids = struct.unpack_from("<HH", self.data, base + 12)
        names = {}
        for i in range(named + ids):
            name, _ = struct.unpack_from("<II", self.data, base + 16 + 8 * i)
            if name & 0x80000000:
                at = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, at)[0]
                names[self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")] = name
        return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--machine", required=True, choices=MACHINES)
    parser.add_argument("--exports", required=True, help="comma-separated exact set of exported names")
    parser.add_argument("--imports-only-system", action="store_true")
    parser.add_argument("--refuse-imports", default="", help="comma-separated functions the file must not import")
    parser.add_argument("--resources", default="", help="comma-separated TYPE:ID pairs that must be present")
    args = parser.parse_args()

    pe = Pe(open(args.file, "rb").read())
    failures = []
    if pe.machine != MACHINES[args.machine] or pe.magic != (0x10B if args.machine == "i386" else 0x20B):
        failures.append(f"machine {pe.machine:#x} / optional header {pe.magic:#x}, wanted {args.machine}")
    if not pe.characteristics & 0x2000:
        failures.append("not a DLL")
    wanted = sorted(args.exports.split(","))
    got = sorted(pe.exports())
    if got != wanted:
        failures.append(f"exports {got}, wanted exactly {wanted}")
    if pe.exported_function_count() != len(wanted):
        failures.append(f"{pe.exported_function_count()} exported functions (ordinal-only exports included)")
    if args.imports_only_system:
        foreign = [dll for dll in pe.imports() if dll.lower() not in SYSTEM_DLLS]
        if foreign:
            failures.append(f"imports DLLs that Windows does not provide: {foreign}")
    refused = set(filter(None, args.refuse_imports.split(",")))
    imported = refused.intersection(pe.imported_functions())
    if imported:
        failures.append(f"imports {sorted(imported)}")
    present = pe.resources()
    type_names = pe.resource_type_names() if args.resources else {}
    for pair in filter(None, args.resources.split(",")):
        kind, number = pair.split(":")
        type_id = RESOURCE_TYPES.get(kind, type_names.get(kind))
        if type_id is None or (type_id, int(number)) not in present:
            failures.append(f"resource {kind} {number} missing")
    for failure in failures:
        print(f"FAIL {args.file}: {failure}")
    if not failures:
        print(f"ok {args.file}: {args.machine}, exports {got}, imports {pe.imports()}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
