#!/usr/bin/env python3
"""Writes the golden wrapped SIP datagram used by the transport tests.

Made independently of the C++ code, from the datagram layout alone:
  tag (4 bytes) | fixed byte | 6 zero bytes | text length (2 bytes, big-endian)
  | text enciphered with RC4 keyed by those 13 header bytes | one zero byte
The keep-alive datagram is: prefix (5 bytes) | user id (8 bytes, signed, little-endian).

Run from this folder: python3 make_golden_datagram.py
"""
import struct

TAG = bytes([0xA5, 0x51, 0x58, 0x5A])
FIXED_BYTE = 0x01
KEEPALIVE_PREFIX = bytes([0xA5, 0x4B, 0x41, 0x4C, 0x56])

TEXT = (
    "REGISTER sip:127.0.0.1:5060 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 127.0.0.1:40000;rport;branch=z9hG4bK1234567890\r\n"
    "From: <sip:13800138000@127.0.0.1:5060>;brand=vaso;tag=1928301774\r\n"
    "To: <sip:13800138000@127.0.0.1:5060>;brand=vaso\r\n"
    "Call-ID: 8472631095\r\n"
    "CSeq: 20 REGISTER\r\n"
    "Contact: <sip:13800138000@127.0.0.1:40000;line=0a1b2c3d4e5f6a7b>\r\n"
    "Max-Forwards: 70\r\n"
    "User-Agent: ios_1.0_vaso_2.3\r\n"
    "Expires: 600\r\n"
    "Content-Length: 0\r\n"
    "\r\n"
)
USER_ID = 13800138000


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def wrap(text):
    payload = text.encode("ascii")
    header = TAG + bytes([FIXED_BYTE]) + bytes(6) + struct.pack(">H", len(payload) & 0xFFFF)
    return header + rc4(header, payload) + b"\x00"


def keepalive(user_id):
    return KEEPALIVE_PREFIX + struct.pack("<q", user_id)


if __name__ == "__main__":
    with open("golden_register.txt", "wb") as f:
        f.write(TEXT.encode("ascii"))
    with open("golden_register.bin", "wb") as f:
        f.write(wrap(TEXT))
    with open("golden_keepalive.bin", "wb") as f:
        f.write(keepalive(USER_ID))
