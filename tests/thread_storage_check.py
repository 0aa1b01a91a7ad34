#!/usr/bin/env python3
"""Keeps the program's static thread storage small. Every thread of the process gets a copy of it,
zeroed at the thread's start, the engine's and the toolkit's threads too (some forty of them), so a
large thread_local costs its size forty times over in memory no other program shares."""

import struct
import sys

PT_TLS = 7
BUDGET = 4096  # bytes per thread


def tls_size(path):
    """The size in memory of the ELF64 little-endian file's PT_TLS segment, 0 when it has none."""
    with open(path, "rb") as f:
        header = f.read(64)
        if header[:4] != b"\x7fELF" or header[4] != 2 or header[5] != 1:
            raise ValueError(f"{path}: not a 64-bit little-endian ELF file")
        phoff, = struct.unpack_from("<Q", header, 0x20)
        phentsize, phnum = struct.unpack_from("<HH", header, 0x36)
        f.seek(phoff)
        table = f.read(phentsize * phnum)
    for index in range(phnum):
        kind, = struct.unpack_from("<I", table, index * phentsize)
        if kind == PT_TLS:
            memsz, = struct.unpack_from("<Q", table, index * phentsize + 0x28)
            return memsz
    return 0


def main():
    size = tls_size(sys.argv[1])
    if size > BUDGET:
        sys.exit(f"{sys.argv[1]}: {size} bytes of thread storage per thread, more than {BUDGET}; "
                 "keep large buffers on the stack or in the objects that use them")
    print(f"thread storage: {size} bytes per thread")


if __name__ == "__main__":
    main()
