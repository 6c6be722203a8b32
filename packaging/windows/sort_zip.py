"""Puts the entries of a zip file in the order of their names, byte for byte
as they are otherwise: each entry's local header and data move unchanged and
the central directory follows them with the new offsets. CPack lists the
files in the order the file system reads the directory, which differs
between file systems; sorted, the zip is the same everywhere.

    sort_zip.py FILE.zip
"""

import struct
import sys

EOCD = struct.Struct("<IHHHHIIH")
CENTRAL = struct.Struct("<IHHHHHHIIIHHHHHII")
EOCD_SIGNATURE, CENTRAL_SIGNATURE = 0x06054B50, 0x02014B50


def sort_zip(data):
    at = data.rfind(b"PK\x05\x06")
    if at < 0:
        raise ValueError("no end of central directory")
    (_, disk, cd_disk, count_here, count, cd_size, cd_offset,
     comment_size) = EOCD.unpack_from(data, at)
    if disk or cd_disk or count_here != count or count == 0xFFFF or cd_offset == 0xFFFFFFFF:
        raise ValueError("a split or zip64 archive")
    entries = []
    p = cd_offset
    for _ in range(count):
        fields = CENTRAL.unpack_from(data, p)
        if fields[0] != CENTRAL_SIGNATURE:
            raise ValueError(f"no central directory entry at {p}")
        name_size, extra_size, note_size, local = fields[10], fields[11], fields[12], fields[16]
        size = CENTRAL.size + name_size + extra_size + note_size
        name = data[p + CENTRAL.size:p + CENTRAL.size + name_size]
        entries.append((name, local, data[p:p + size]))
        p += size
    if p != cd_offset + cd_size:
        raise ValueError("the central directory's size does not add up")
    starts = sorted(local for _, local, _ in entries)
    if starts[0] != 0:
        raise ValueError("data before the first entry")
    ends = starts[1:] + [cd_offset]
    # Everything from an entry's local header up to the next: header, data
    # and any data descriptor.
    chunks = {start: data[start:end] for start, end in zip(starts, ends)}
    body, central = bytearray(), bytearray()
    for name, local, record in sorted(entries):
        record = bytearray(record)
        struct.pack_into("<I", record, 42, len(body))
        body += chunks[local]
        central += record
    tail = EOCD.pack(EOCD_SIGNATURE, 0, 0, count, count, len(central), len(body), comment_size)
    return bytes(body + central + tail + data[at + EOCD.size:at + EOCD.size + comment_size])


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    sorted_data = sort_zip(data)
    if sorted_data != data:
        with open(path, "wb") as f:
            f.write(sorted_data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
