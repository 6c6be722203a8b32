"""Reads the built executable as the system would and checks its identity:
every resource (ids, languages, sizes), the icon group against the .ico it
was laid out from, the version record field by field and in order, the
manifest, the hardening flags of the PE header and the imports.

    check_pe.py --exe Lettrimo.exe --ico lettrimo.ico --manifest lettrimo.manifest
                [--forbid PATH ...]
"""

import argparse
import struct
import sys
import unittest
import xml.etree.ElementTree as ET

import pefile

import icofile

ARGS = None

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
NEUTRAL, SPANISH_SPAIN = 0x0000, 0x0C0A
ICON_IDS = list(range(30001, 30009))

IMAGE_FILE_MACHINE_I386 = 0x14C
PE32_MAGIC = 0x10B
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
DYNAMIC_BASE, NX_COMPAT = 0x0040, 0x0100
IMAGE_FILE_RELOCS_STRIPPED = 0x0001

# DLLs every Windows has; anything else (MinGW's libstdc++, libgcc,
# libwinpthread) would have to ship beside the executable.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "msvcrt.dll",
               "advapi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll", "uxtheme.dll",
               "comdlg32.dll", "imm32.dll", "ntdll.dll", "oleacc.dll", "usp10.dll"}

_pe = None


def pe():
    global _pe
    if _pe is None:
        _pe = pefile.PE(ARGS.exe)
    return _pe


def resources():
    """{(type, id, language): bytes} of every resource, in directory order."""
    found = {}
    p = pe()
    for kind in p.DIRECTORY_ENTRY_RESOURCE.entries:
        for res in kind.directory.entries:
            for lang in res.directory.entries:
                key = (kind.id if kind.name is None else str(kind.name),
                       res.id if res.name is None else str(res.name), lang.id)
                d = lang.data.struct
                found[key] = p.get_data(d.OffsetToData, d.Size)
    return found


def ico():
    with open(ARGS.ico, "rb") as f:
        return icofile.read(f.read())


# A node of a version record: key, value type, value bytes and children.
def version_node(data, at=0):
    length, value_length, value_type = struct.unpack_from("<3H", data, at)
    end = at + length
    p = at + 6
    key_end = p
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[p:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    size = value_length * 2 if value_type == 1 else value_length
    value = data[p:p + size]
    p = (p + size + 3) & ~3
    children = []
    while p < end:
        child = version_node(data, p)
        children.append(child)
        p = (child["end"] + 3) & ~3
    return {"key": key, "type": value_type, "value": value, "children": children, "end": end}


def text(node):
    return node["value"].decode("utf-16-le").rstrip("\0")


class Resources(unittest.TestCase):
    def test_exactly_the_program_resources_in_their_languages(self):
        expected = {(RT_ICON, i, NEUTRAL) for i in ICON_IDS} | {
            (RT_GROUP_ICON, 1, NEUTRAL), (RT_VERSION, 1, SPANISH_SPAIN),
            (RT_MANIFEST, 1, NEUTRAL)}
        self.assertEqual(set(resources()), expected)

    def test_icon_group_lists_the_ico_images_in_order_as_30001_to_30008(self):
        group = resources()[(RT_GROUP_ICON, 1, NEUTRAL)]
        entries, _ = ico()
        self.assertEqual(struct.unpack_from("<3H", group), (0, 1, len(ICON_IDS)))
        self.assertEqual(len(group), 6 + 14 * len(ICON_IDS))
        self.assertEqual(len(entries), len(ICON_IDS))
        for i, (entry, rid) in enumerate(zip(entries, ICON_IDS)):
            with self.subTest(position=i + 1):
                at = 6 + 14 * i
                # The .ico's entry, with the image's resource id in place of
                # its file offset.
                self.assertEqual(group[at:at + 12], entry.raw)
                self.assertEqual(struct.unpack_from("<H", group, at + 12)[0], rid)

    def test_icon_images_are_the_ico_images_byte_for_byte(self):
        res = resources()
        _, blobs = ico()
        for rid, blob in zip(ICON_IDS, blobs):
            with self.subTest(id=rid):
                self.assertEqual(res[(RT_ICON, rid, NEUTRAL)], blob)

    def test_manifest_asks_for_per_monitor_dpi_and_common_controls_6(self):
        data = resources()[(RT_MANIFEST, 1, NEUTRAL)]
        with open(ARGS.manifest, "rb") as f:
            self.assertEqual(data, f.read())
        root = ET.fromstring(data)
        ns = {"v1": "urn:schemas-microsoft-com:asm.v1",
              "v3": "urn:schemas-microsoft-com:asm.v3",
              "compat": "urn:schemas-microsoft-com:compatibility.v1",
              "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
              "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
        self.assertEqual(root.tag, "{urn:schemas-microsoft-com:asm.v1}assembly")
        settings = root.find("v3:application/v3:windowsSettings", ns)
        self.assertEqual(settings.find("ws2005:dpiAware", ns).text.strip().lower(), "true/pm")
        awareness = settings.find("ws2016:dpiAwareness", ns).text
        self.assertEqual([a.strip() for a in awareness.split(",")],
                         ["PerMonitorV2", "PerMonitor"])
        deps = [d.attrib for d in
                root.findall("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)]
        self.assertIn({"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                       "version": "6.0.0.0", "processorArchitecture": "x86",
                       "publicKeyToken": "6595b64144ccf1df", "language": "*"}, deps)
        systems = [s.attrib["Id"] for s in
                   root.findall("compat:compatibility/compat:application/compat:supportedOS", ns)]
        self.assertEqual(systems, [
            "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
            "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
            "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
        ])


class VersionRecord(unittest.TestCase):
    def setUp(self):
        data = resources()[(RT_VERSION, 1, SPANISH_SPAIN)]
        self.root = version_node(data)
        self.assertEqual(self.root["end"], len(data))

    def test_fixed_part(self):
        self.assertEqual(self.root["key"], "VS_VERSION_INFO")
        self.assertEqual(self.root["type"], 0)
        fields = struct.unpack("<13I", self.root["value"])
        names = ["signature", "struct version", "file version MS", "file version LS",
                 "product version MS", "product version LS", "flags mask", "flags", "OS",
                 "type", "subtype", "date MS", "date LS"]
        expected = [0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0, 0,
                    4,  # VOS__WINDOWS32
                    1,  # VFT_APP
                    0, 0, 0]
        for field, got, want in zip(names, fields, expected):
            with self.subTest(field):
                self.assertEqual(got, want)

    def test_translation_comes_first_then_the_one_string_table_in_order(self):
        children = self.root["children"]
        self.assertEqual([c["key"] for c in children], ["VarFileInfo", "StringFileInfo"])
        var, strings = children
        self.assertEqual([(c["key"], c["type"], c["value"]) for c in var["children"]],
                         [("Translation", 0, struct.pack("<2H", 0x0C0A, 0x04B0))])
        self.assertEqual([c["key"] for c in strings["children"]], ["0C0A04B0"])
        table = strings["children"][0]["children"]
        self.assertEqual([(c["key"], c["type"], text(c)) for c in table], [
            ("ProductName", 1, "Lettrimo"),
            ("FileVersion", 1, "1.00"),
            ("ProductVersion", 1, "1.00"),
            ("InternalName", 1, "Lettrimo"),
            ("OriginalFilename", 1, "Lettrimo.exe"),
        ])


class Image(unittest.TestCase):
    def test_32_bit_gui_program(self):
        p = pe()
        self.assertEqual(p.FILE_HEADER.Machine, IMAGE_FILE_MACHINE_I386)
        self.assertEqual(p.OPTIONAL_HEADER.Magic, PE32_MAGIC)
        self.assertEqual(p.OPTIONAL_HEADER.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)

    def test_relocatable_with_aslr_and_dep(self):
        p = pe()
        flags = p.OPTIONAL_HEADER.DllCharacteristics
        self.assertTrue(flags & DYNAMIC_BASE, hex(flags))
        self.assertTrue(flags & NX_COMPAT, hex(flags))
        # ASLR can only move an image that keeps its relocations.
        self.assertFalse(p.FILE_HEADER.Characteristics & IMAGE_FILE_RELOCS_STRIPPED)
        reloc = p.OPTIONAL_HEADER.DATA_DIRECTORY[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        self.assertGreater(reloc.Size, 0)

    def test_imports_only_system_dlls(self):
        dlls = {imp.dll.decode().lower() for imp in pe().DIRECTORY_ENTRY_IMPORT}
        self.assertEqual(dlls - SYSTEM_DLLS, set())
        self.assertFalse(hasattr(pe(), "DIRECTORY_ENTRY_DELAY_IMPORT"))
        # Screen readers' questions are answered through these, imported at
        # load time like the rest.
        self.assertLessEqual({"oleacc.dll", "ole32.dll", "oleaut32.dll"}, dlls)

    def test_nothing_that_changes_from_build_to_build(self):
        p = pe()
        self.assertEqual(p.FILE_HEADER.TimeDateStamp, 0)
        self.assertEqual(p.DIRECTORY_ENTRY_RESOURCE.struct.TimeDateStamp, 0)
        self.assertFalse(hasattr(p, "DIRECTORY_ENTRY_DEBUG"))
        with open(ARGS.exe, "rb") as f:
            data = f.read()
        for path in ARGS.forbid or []:
            with self.subTest(path):
                self.assertNotIn(path.encode(), data)
                self.assertNotIn(path.encode("utf-16-le"), data)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--ico", required=True)
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--forbid", action="append",
                        help="a path (the source or build tree) the file must not contain")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
