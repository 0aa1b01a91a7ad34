#!/usr/bin/env python3
"""The program imports only DLLs that every Windows 10 has: no compiler runtime, no
redistributable. Usage: imports_check.py <objdump> <program.exe>"""

import re
import subprocess
import sys

SYSTEM_DLLS = {"advapi32.dll", "bcrypt.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
               "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "version.dll", "ws2_32.dll",
               "combase.dll", "uxtheme.dll", "dwmapi.dll", "shcore.dll"}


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
