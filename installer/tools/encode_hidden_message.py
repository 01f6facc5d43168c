#!/usr/bin/env python3
"""Prints the numbers of HiddenTextCodes for a message, ready to paste into hidden_message.cpp.

Usage: encode_hidden_message.py OFFSET MESSAGE

Each character's CP1250 code c becomes c * c - OFFSET, and the numbers run from the
message's last character to its first, which is the order the installer decodes them in.
"""
import sys

MESSAGE_LENGTH = 69
NUMBERS_PER_LINE = 10


def encode(offset: int, message: str) -> list[int]:
    codes = message.encode("cp1250")
    if len(codes) != MESSAGE_LENGTH:
        raise ValueError(f"the message has {len(codes)} characters, not {MESSAGE_LENGTH}")
    if not 0 < offset <= min(codes) ** 2:
        raise ValueError(f"the offset must lie between 1 and {min(codes) ** 2}")
    return [code * code - offset for code in reversed(codes)]


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        numbers = encode(int(sys.argv[1]), sys.argv[2])
    except ValueError as error:
        print(f"encode_hidden_message.py: {error}", file=sys.stderr)
        return 1
    for start in range(0, len(numbers), NUMBERS_PER_LINE):
        print("    " + ", ".join(str(n) for n in numbers[start:start + NUMBERS_PER_LINE]) + ",")
    return 0


if __name__ == "__main__":
    sys.exit(main())
