"""Scheme files as the library writes them, for the Python harnesses: where a channel's scheme file
lies under a device root, and the value it records for a key."""
import struct

PATH = "/mnt/mtd/code/config_file/sensor%d_%d.cfg"  # channel from 1, scheme from 0


def value(root, key, scheme=0, channel=1):
    """What the scheme file holds for key (records of 8 bytes: key, value, little-endian), None when absent."""
    with open(root + PATH % (channel, scheme), "rb") as f:
        data = f.read()
    for at in range(0, len(data) - 7, 8):
        k, v = struct.unpack_from("<Ii", data, at)
        if k == key:
            return v
    return None
