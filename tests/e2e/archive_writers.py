"""Small archives written from the formats' published layouts, members stored
uncompressed: ARC/PAK and ZOO (no Debian tool writes them) and level-0 LZH
(so a test can give a member any name it likes, hostile ones included)."""

import struct

# DOS date and time of 1 January 1995, 12:00.
DOS_DATE = ((1995 - 1980) << 9) | (1 << 5) | 1
DOS_TIME = 12 << 11


def crc16(data: bytes) -> int:
    """The CRC-16 that ARC, ZOO and LZH carry: polynomial 0xA001 reflected, start 0."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def arc_archive(members) -> bytes:
    """ARC layout (PAK reads the same): per member a 0x1A mark, method 2
    (stored), a 13-byte NUL-padded name, packed size, date, time, CRC and
    original size, then the data; 0x1A 0x00 ends the archive."""
    out = b""
    for name, data in members:
        if len(name) > 12:
            raise ValueError("an ARC name has at most 12 characters")
        out += b"\x1a\x02" + name.ljust(13, b"\0")
        out += struct.pack("<IHHHI", len(data), DOS_DATE, DOS_TIME, crc16(data), len(data))
        out += data
    return out + b"\x1a\x00"


ZOO_TAG = 0xFDC4A7DC
ZOO_HEADER_SIZE = 34     # 20 text bytes, tag, start, minus start, two version bytes
ZOO_ENTRY_SIZE = 51      # a type-1 directory entry


def _zoo_entry(next_entry: int, data_offset: int, name: bytes, data: bytes) -> bytes:
    return (struct.pack("<IBBIIHHHIIBBBBIH", ZOO_TAG, 1, 0, next_entry, data_offset,
                        DOS_DATE, DOS_TIME, crc16(data), len(data), len(data),
                        1, 0, 0, 0, 0, 0)
            + name.ljust(13, b"\0"))


def zoo_archive(members) -> bytes:
    """ZOO layout: a 34-byte archive header pointing at the first directory
    entry; each entry points at its data and at the next entry; a last entry
    whose next pointer is 0 ends the chain."""
    out = bytearray(b"ZOO 2.10 Archive.\x1a\0\0")
    out += struct.pack("<IIiBB", ZOO_TAG, ZOO_HEADER_SIZE, -ZOO_HEADER_SIZE, 1, 1)
    for name, data in members:
        if len(name) > 12:
            raise ValueError("a ZOO short name has at most 12 characters")
        entry_at = len(out)
        data_at = entry_at + ZOO_ENTRY_SIZE
        next_at = data_at + len(data)
        out += _zoo_entry(next_at, data_at, name, data)
        out += data
    out += _zoo_entry(0, 0, b"", b"")
    return bytes(out)


def _lzh_level0(name_field: bytes, data: bytes, attribute=0x20, extended=b"") -> bytes:
    """One level-0 header, method -lh0- (stored), and the member's data: the header's length and
    byte sum, then its fields; `extended` follows the CRC."""
    body = (b"-lh0-" + struct.pack("<IIHHBB", len(data), len(data), DOS_TIME, DOS_DATE, attribute, 0)
            + bytes([len(name_field)]) + name_field + struct.pack("<H", crc16(data)) + extended)
    return bytes([len(body), sum(body) & 0xFF]) + body + data


def lzh_archive(members) -> bytes:
    """LZH level-0 headers with method -lh0- (stored); a zero byte ends it."""
    return b"".join(_lzh_level0(name, data) for name, data in members) + b"\0"


def amiga_lzh_archive(members) -> bytes:
    """Level-0 LZH headers the Amiga way, members (name, note, data) stored: the name field holds
    the name and, after a NUL, the file's note; the attribute byte the Amiga's protection bits (0:
    all allowed); one extended byte after the CRC, the OS 'A'."""
    return b"".join(_lzh_level0(name + b"\0" + note if note else name, data, 0, b"A")
                    for name, note, data in members) + b"\0"


def amiga_upload(description: bytes) -> bytes:
    """An LZH upload from an Amiga board: six members, then one whose name holds bytes 0xB7 and a
    note after the NUL, then FILE_ID.DIZ, the eighth."""
    members = [(b"PART%d.TXT" % i, b"", b"part %d\r\n" % i) for i in range(1, 7)]
    members.append((b"\xb7\xb7\xb7 THE BOARD \xb7\xb7\xb7", b"Uploaded from the Amiga", b"ad\r\n"))
    members.append((b"FILE_ID.DIZ", b"", description))
    return amiga_lzh_archive(members)


def deflated_copies(chunk: bytes, count: int):
    """A raw deflate stream of `count` copies of `chunk` and its CRC-32, without holding them
    all: the chunk packed once, repeated (after a full flush every block packs alike)."""
    import zlib
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    compressor.compress(chunk)
    compressor.flush(zlib.Z_FULL_FLUSH)
    block = compressor.compress(chunk) + compressor.flush(zlib.Z_FULL_FLUSH)
    crc = 0
    for _ in range(count):
        crc = zlib.crc32(chunk, crc)
    return block * count + compressor.flush(zlib.Z_FINISH), crc


def zip_archive(members) -> bytes:
    """ZIP layout: members (name, method, packed data, CRC-32, original size), local headers
    then the central directory; for members no writer here would pack that way."""
    local, central = b"", b""
    for name, method, packed, crc, size in members:
        fields = struct.pack("<HHHHHIII", 20, 0, method, DOS_TIME, DOS_DATE, crc, len(packed), size)
        central += (b"PK\1\2" + struct.pack("<H", 20) + fields +
                    struct.pack("<HHHHHII", len(name), 0, 0, 0, 0, 0, len(local)) + name)
        local += b"PK\3\4" + fields + struct.pack("<HH", len(name), 0) + name + packed
    count = len(members)
    return (local + central +
            b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, count, count, len(central), len(local), 0))


def zip_bomb(name: bytes, megabytes: int, line=b"") -> bytes:
    """A ZIP whose one member unpacks to `megabytes` MiB of zero bytes (or of `line` again and
    again), about a thousandth of that packed."""
    chunk = (line * ((1 << 20) // len(line))).ljust(1 << 20, b"\0") if line else bytes(1 << 20)
    packed, crc = deflated_copies(chunk, megabytes)
    return zip_archive([(name, 8, packed, crc, megabytes << 20)])
