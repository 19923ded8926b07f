"""Key numbers for the Python harnesses, read from include/SensorKeys.h, where every key is named
once: `from sensor_keys import KEY_BRIGHTNESS` names a key as the C++ tests do."""
import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include", "SensorKeys.h")


def read(path=HEADER):
    """Every KEY_... of the header's enumeration with its number."""
    with open(path) as f:
        keys = {name: int(number) for name, number in re.findall(r"\b(KEY_\w+) = (\d+),", f.read())}
    if "KEY_BRIGHTNESS" not in keys:
        raise RuntimeError("no key numbers found in " + path)
    return keys


globals().update(read())
