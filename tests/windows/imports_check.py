#!/usr/bin/env python3
"""The program imports only DLLs that every Windows 10 has: no compiler runtime, no
redistributable. Usage: imports_check.py <objdump> <program.exe>"""

import re
import subprocess
import sys

# One list of what every Windows 10 has, with the check that reads the import tables itself.
from import_table_check import SYSTEM_DLLS


def imports(objdump, program):
    out = subprocess.run([objdump, "-p", program], capture_output=True, text=True, check=True).stdout
    return [name.lower() for name in re.findall(r"DLL Name: (\S+)", out)]


if __name__ == "__main__":
    found = imports(sys.argv[1], sys.argv[2])
    others = sorted(set(found) - SYSTEM_DLLS)
    if not found or others:
        print(f"imports beyond the system's DLLs: {others or 'no imports read'}")
        sys.exit(1)
    print("imports:", ", ".join(found))
