#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_room_session (see RoomFuzz.h for their layout).

Run once from anywhere: python3 fuzz/room/make_corpus.py. Files found by the fuzzer are
added beside these by hand, under a name that says what they show.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "fuzz_room_session")
NONE = 0xFFFF
ME = 1

# Step kinds: index into the mains 1, 2, 3, 4, 10, 11, 100, 101, 102; 9 raw; 10, 11 actions.
LOGON, USER, INFO, STATUS, SYSTEM, ONLINE, GAME, FRAME, EXTRA = range(9)
AUTOSIT, CHOOSE = 10, 11
US_NULL, US_FREE, US_SIT, US_LOOKON, US_PLAY = 0, 1, 2, 4, 5


def step(kind, sub, body=b""):
    return struct.pack("<BHH", kind, sub, len(body)) + body


def user_come(uid, table=NONE, chair=NONE, status=US_FREE, admin=0, nick=b""):
    head = bytearray(332)
    struct.pack_into("<H", head, 0, 1)
    struct.pack_into("<III", head, 4, uid, uid + 5000, 0)
    head[98] = admin
    struct.pack_into("<HHB", head, 100, table, chair, status)
    struct.pack_into("<i", head, 112, 1000)
    out = bytes(head)
    if nick:
        out += struct.pack("<HH", len(nick) + 1, 305) + nick + b"\0"
    return out


def user_status(uid, table, chair, status):
    return struct.pack("<IHHB3x", uid, table, chair, status)


def server_info(tables, chairs, anonymous=0, server_seat=0):
    return struct.pack("<2xHHHHBBBB4x", tables, chairs, 0, 7, anonymous, 0, 0, server_seat)


def table_info(flags):
    out = struct.pack("<H2x", len(flags))
    for i, playing in enumerate(flags):
        out += struct.pack("<BB2xiiBBBB", 0, playing, 10 + i, 0, 0, 254 if i == 0 else 0, 0, 0x23)
    return out


def table_status(table, playing, lock=0):
    return struct.pack("<HBBBBBx", table, lock, playing, 0, 0, 0)


def message_index(sender, flags, index):
    return struct.pack("<IHH", sender, flags, index)


def message_format(sender, flags, index, count, a, b, c):
    return struct.pack("<IHHH2xiii", sender, flags, index, count, a, b, c)


def message_text(sender, flags, text, length=None):
    return struct.pack("<IHH", sender, flags, len(text) + 1 if length is None else length) + text


seeds = {
    "logon_and_seating": bytes([0])
    + step(LOGON, 100)
    + step(INFO, 100, server_info(3, 3))
    + step(INFO, 104)
    + step(USER, 100, user_come(ME, nick=b"me"))
    + step(USER, 100, user_come(2, 1, 0, US_SIT, nick=b"two"))
    + step(STATUS, 100, table_info([0, 0, 1]))
    + step(LOGON, 102)
    + step(USER, 101, user_status(ME, 1, 2, US_SIT))
    + step(STATUS, 101, table_status(1, 1))
    + step(STATUS, 101, table_status(1, 0)),
    "statuses_in_a_ready_room": bytes([2])
    + step(USER, 101, user_status(2, 0, 0, US_SIT))
    + step(USER, 101, user_status(2, 0, 1, US_LOOKON))
    + step(USER, 101, user_status(3, 9, 9, US_SIT))
    + step(USER, 101, user_status(3, NONE, NONE, US_NULL))
    + step(USER, 100, user_come(4, 3, 2, US_SIT))
    + step(AUTOSIT, 0)
    + step(USER, 103)
    + step(CHOOSE, 0x0200)
    + step(USER, 101, user_status(ME, 0, 2, US_SIT))
    + step(USER, 101, user_status(ME, NONE, NONE, US_NULL)),
    "seated_game_and_scores": bytes([3])
    + step(USER, 102, struct.pack("<i3iI", 5, 1, 2, 3, ME) + bytes(44) + bytes(24))
    + step(USER, 105, struct.pack("<IB3x", 2, 3))
    + step(USER, 104, struct.pack("<II", 2, 9))
    + step(FRAME, 100, bytes([101, 0]))
    + step(EXTRA, 552, bytes(84))
    + step(GAME, 100, bytes(20))
    + step(STATUS, 101, table_status(1, 1))
    + step(USER, 101, user_status(2, NONE, NONE, US_FREE)),
    "system_messages": bytes([2])
    + step(SYSTEM, 202, message_index(0, 0x1000, 205))
    + step(SYSTEM, 202, message_index(0, 0x1000, 200))
    + step(SYSTEM, 203, message_format(0, 0x1000, 2, 1, 5, 6, 7))
    + step(SYSTEM, 203, message_format(0, 0x0002, 24, 2, 5, 3, 7))
    + step(SYSTEM, 100, message_text(0, 0x4000, b"hello www.example.com Velmora"))
    + step(SYSTEM, 100, message_text(0, 0x4000, b"abc", 900))
    + step(SYSTEM, 100, message_text(0, 0x0040, "防bscl专用消息".encode("gb18030")))
    + step(ONLINE, 100, struct.pack("<H2xI", 333, 40) * 3),
    "anonymous_server_seats": bytes([2 | 4 | 8])
    + step(AUTOSIT, 0)
    + step(USER, 101, user_status(ME, 2, 1, US_SIT))
    + step(USER, 300, struct.pack("<H2xI4x", 1, 2))
    + step(INFO, 100, server_info(2, 2))
    + step(USER, 100, user_come(8, 1, 1, US_SIT, admin=2)),
    "short_records": bytes([2])
    + step(USER, 100, bytes(331))
    + step(USER, 101, bytes(11))
    + step(USER, 102, bytes(87))
    + step(STATUS, 100, bytes(37))
    + step(STATUS, 101, bytes(7))
    + step(STATUS, 102, bytes(11))
    + step(INFO, 100, bytes(17))
    + step(LOGON, 101, bytes(7))
    + step(SYSTEM, 203, bytes(23))
    + step(ONLINE, 100, bytes(9)),
    "logon_error": bytes([1]) + step(LOGON, 101, struct.pack("<i4x", 251) + b"no"),
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print(f"{len(seeds)} seeds in {OUT}")
