#!/usr/bin/python3
"""AT-SPI's declarations as the machine has them installed.

    atspi_introspection.py

Prints one line for each method and property that the installed
introspection declares for an interface of org.a11y.atspi:

    method Text.GetText(ii)              the method, with its arguments in
    property Value.CurrentValue d readwrite   the property, its type and access

The introspection is read from at-spi2-core's XML files where a system has
them, else from the copy compiled into AT-SPI's own toolkit bridge,
libatk-bridge-2.0.so.0, as the dynamic loader finds it (ldconfig's cache,
the entry of this machine's architecture). test_accessibility compares the
program's table with these lines; a11y_fuzz.py calls what they declare.

Exits 77 with a message when no introspection is installed.
"""

import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

XML_FOLDERS = ["/usr/share/dbus-1/interfaces", "/usr/share/at-spi2-core/xml"]
LIBRARY = "libatk-bridge-2.0.so.0"
INTERFACE = re.compile(rb'<interface name="org\.a11y\.atspi\.([A-Za-z]+)">.*?</interface>', re.S)


def elf_machine(path):
    """The ELF class and machine of a file (its architecture), or None."""
    try:
        with open(path, "rb") as file:
            header = file.read(20)
    except OSError:
        return None
    if len(header) < 20 or header[:4] != b"\x7fELF":
        return None
    order = "little" if header[5] == 1 else "big"
    return header[4], int.from_bytes(header[18:20], order)


def library_paths():
    """Where the dynamic loader finds libatk-bridge for this machine's
    architecture: the entries of ldconfig's cache whose ELF machine is that of
    the Python running this."""
    ldconfig = shutil.which("ldconfig") or next(
        (path for path in ("/sbin/ldconfig", "/usr/sbin/ldconfig") if os.access(path, os.X_OK)),
        None)
    if not ldconfig:
        return []
    listed = subprocess.run([ldconfig, "-p"], capture_output=True, text=True).stdout
    ours = elf_machine(os.path.realpath(sys.executable))
    paths = []
    for line in listed.splitlines():
        name, _, path = line.strip().partition(" => ")
        if name.split(" ")[0] == LIBRARY and elf_machine(path) == ours:
            paths.append(path)
    return paths


def sources():
    for folder in XML_FOLDERS:
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                if name.endswith(".xml"):
                    yield os.path.join(folder, name)
    yield from library_paths()


def declarations():
    """{interface: ({method: in-signature}, {property: (type, access)})} for
    the interfaces of org.a11y.atspi, from the first source that has each;
    None when no source is installed."""
    found = {}
    for path in sources():
        try:
            data = open(path, "rb").read()
        except OSError:
            continue
        for match in INTERFACE.finditer(data):
            name = match.group(1).decode()
            if name in found:
                continue
            tree = ET.fromstring(match.group(0).decode())
            methods = {m.get("name"): "".join(a.get("type") for a in m.findall("arg")
                                              if a.get("direction", "in") == "in")
                       for m in tree.findall("method")}
            properties = {p.get("name"): (p.get("type"), p.get("access"))
                          for p in tree.findall("property")}
            found[name] = (methods, properties)
    return found or None


def lines(found):
    for interface, (methods, properties) in sorted(found.items()):
        for name, signature in sorted(methods.items()):
            yield f"method {interface}.{name}({signature})"
        for name, (kind, access) in sorted(properties.items()):
            yield f"property {interface}.{name} {kind} {access}"


def main():
    found = declarations()
    if not found:
        print(f"no AT-SPI introspection is installed (at-spi2-core's XML, {LIBRARY})",
              file=sys.stderr)
        return 77
    for line in lines(found):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
