#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_kernel_ipc (see KernelFuzz.h for their layout).

Run once from anywhere: python3 fuzz/client/make_corpus.py. Files found by the fuzzer are
added beside these by hand, under a name that says what they show.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
NONE = 0xFFFF
ME, LEFT, RIGHT, OTHER = 1001, 1002, 1003, 1004
TABLE = 5

# IPC codes.
SOCKET, CONFIG, USER, CONTROL = 1, 2, 3, 4
RECV = 2
COME, STATUS, SCORE, START, FINISH, MEMBER = 1, 2, 3, 4, 5, 7
MAIN_GAME, MAIN_FRAME, MAIN_EXTRA = 100, 101, 102
US_NULL, US_FREE, US_SIT, US_LOOKON, US_PLAY = 0, 1, 2, 4, 5
DTP_ACCOUNTS, DTP_TEXT2, DTP_TEXT1, DTP_NICKNAME = 3, 9, 301, 305


def gb(text):
    return text.encode("gb18030")


def ipc(main, sub, payload=b""):
    return struct.pack("<BBH", main, sub, len(payload)) + payload


def config(user=ME, chair=1, kind=333, room_kind=0, chairs=3):
    attribute = (struct.pack("<HHHHB", kind, room_kind, 0, chairs, 0) + b"ddz".ljust(32, b"\0")
                 + b"room".ljust(32, b"\0") + bytes(3))
    return ipc(CONFIG, 1, struct.pack("<IHH", user, TABLE, chair) + attribute)


def user(uid, chair, status=US_SIT, table=TABLE, items=((DTP_ACCOUNTS, b"acc\0"),
                                                       (DTP_NICKNAME, b"nick\0"))):
    head = bytearray(332)
    struct.pack_into("<HxxII", head, 0, 1, uid, uid + 1000)
    struct.pack_into("<HHB", head, 100, table, chair, status)
    struct.pack_into("<i", head, 112, 5000)
    body = b"".join(struct.pack("<HH", len(d), kind) + d for kind, d in items)
    return ipc(USER, COME, bytes(head) + body)


def status(uid, value):
    return ipc(USER, STATUS, struct.pack("<IHBB", uid, 0, value, 0))


def score(uid, gold):
    return ipc(USER, SCORE, struct.pack("<iI", 7, uid) + struct.pack("<iii", 11, gold, 22)
               + bytes(32) + struct.pack("<i", 321) + bytes(24))


def member(uid, order):
    return ipc(USER, MEMBER, struct.pack("<BxxxI", order, uid))


def server(main, sub, payload=b""):
    return ipc(SOCKET, RECV, struct.pack("<HH", main, sub) + payload)


def chat(sender, to, text, phrase=0):
    t = text + b"\0"
    return server(MAIN_FRAME, 200, struct.pack("<HxxIIIB", len(t), 0, sender, to, phrase) + t + bytes(3))


def message(flags, text):
    t = text + b"\0"
    return server(MAIN_FRAME, 300, struct.pack("<IHH", 0, flags, len(t)) + t)


def start(extra=b""):
    return (config() + user(ME, 1) + user(LEFT, 0) + user(RIGHT, 2) + extra + ipc(CONTROL, 1))


SEEDS = {
    # setup byte, then records
    "room-start": bytes([0]) + start() + ipc(USER, START) + ipc(USER, FINISH),
    "users-come-and-go": bytes([1]) + user(ME, 1) + user(LEFT, 0) + user(LEFT, 2)
                         + user(OTHER, 0, US_LOOKON) + status(OTHER, US_NULL)
                         + status(LEFT, US_PLAY) + status(LEFT, US_FREE) + user(RIGHT, 7)
                         + user(RIGHT, 1, table=NONE) + status(ME, US_NULL),
    "described-texts": bytes([1]) + user(LEFT, 0, items=(
        (DTP_ACCOUNTS, b"a" * 32), (DTP_TEXT1, b"t1\0"), (DTP_TEXT2, b"t2"),
        (DTP_NICKNAME, b"n" * 31 + b"\0"), (77, b"?"), (DTP_NICKNAME, b"x" * 40),
        (0, b""), (DTP_ACCOUNTS, b"after end\0"))),
    "scores-and-orders": bytes([3]) + score(LEFT, 99) + score(ME, 1) + score(OTHER, 5)
                         + member(LEFT, 4) + member(ME, 2) + member(9999, 1),
    "chat": bytes([2]) + chat(LEFT, 0, gb("你好")) + chat(RIGHT, ME, b"hi", 3)
            + chat(LEFT, ME, gb("张三与您成为了好友！")) + chat(LEFT, ME, gb("与您断绝了好友关系！"))
            + chat(9999, 0, b"who") + chat(LEFT, 0, b"", 1),
    "frame-messages": bytes([2]) + server(MAIN_FRAME, 100, bytes([101, 1]))
                      + server(MAIN_FRAME, 101, bytes(104)) + server(MAIN_FRAME, 3, struct.pack("<IBxxx", ME, 1))
                      + message(0x40, b"taskFinish#1") + message(0x40, gb("防bscl专用消息"))
                      + message(0x40, b"hdjqdh#taskFinish#") + message(0x3000, b"no gold here")
                      + server(MAIN_FRAME, 301, struct.pack("<IHH", 0, 0x3000, 12))
                      + server(MAIN_FRAME, 302, struct.pack("<IHHHxxiii", 0, 0x3000, 11, 1, 5, 0, 0))
                      + server(MAIN_FRAME, 303) + server(MAIN_FRAME, 400, b"x") + server(MAIN_FRAME, 500)
                      + server(MAIN_FRAME, 651, b"task") + server(MAIN_FRAME, 999),
    "extensions": bytes([2]) + server(MAIN_EXTRA, 500) + server(MAIN_EXTRA, 554, bytes(228))
                  + server(MAIN_EXTRA, 555, bytes(227)) + server(MAIN_EXTRA, 556, struct.pack("<HH", 1, 2))
                  + server(MAIN_EXTRA, 559, bytes(range(64))) + server(MAIN_EXTRA, 552)
                  + server(MAIN_GAME, 100, bytes(108)),
    "lookon-player": bytes([0]) + config() + user(ME, 1, US_LOOKON) + user(LEFT, 1)
                     + server(MAIN_FRAME, 3, struct.pack("<IBxxx", ME, 1)) + ipc(CONTROL, 1)
                     + status(ME, US_FREE) + user(ME, 1),
    "controller-takes-all": bytes([6]) + server(MAIN_FRAME, 100, bytes([100, 0]))
                            + server(MAIN_GAME, 101, bytes(6)) + chat(LEFT, 0, b"x"),
    "short-records": bytes([2]) + ipc(CONFIG, 1, bytes(83)) + ipc(USER, COME, bytes(331))
                     + ipc(USER, STATUS, bytes(7)) + ipc(USER, SCORE, bytes(79))
                     + ipc(USER, MEMBER, bytes(7)) + ipc(SOCKET, RECV, bytes(3))
                     + server(MAIN_FRAME, 100, b"\x01") + server(MAIN_FRAME, 200, bytes(19))
                     + server(MAIN_FRAME, 300, bytes(7)) + server(MAIN_EXTRA, 556, bytes(3))
                     + ipc(9, 9) + ipc(CONTROL, 2),
    "many-chairs": bytes([0]) + config(chairs=250) + user(LEFT, 99) + user(RIGHT, 100)
                   + config(chairs=2) + user(OTHER, 2) + status(LEFT, US_NULL) + config(chairs=100)
                   + status(LEFT, US_NULL),
}


def main():
    folder = os.path.join(HERE, "corpus", "fuzz_kernel_ipc")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
