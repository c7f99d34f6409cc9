#!/usr/bin/env python3
"""Writes the seed inputs of the table fuzz targets (see TableFuzz.h for their layout).

Run once from anywhere: python3 fuzz/table/make_corpus.py. Files found by the fuzzers are
added beside these by hand, under a name that says what they show.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
NONE = 0xFFFF
CURRENT = 0x80  # chair byte: the table's current chair
PLAY_FROM_HAND = 0xF0
RAW_SUB = 0xF1

DECK = ([c | (s << 4) for s in range(4) for c in range(1, 14)] + [0x4E, 0x4F])


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


# ---- fuzz_table_messages: [phase][seed] + [sub][chair][len][bytes] ----------------------

def req(sub, chair, payload=b""):
    return bytes([sub, chair, len(payload)]) + bytes(payload)


def table_seeds():
    start = req(8, 0)
    bid = lambda score, chair=CURRENT: req(1, chair, [score])
    pass_ = lambda chair=CURRENT: req(3, chair)
    lowest = lambda: req(PLAY_FROM_HAND, CURRENT, [19])  # index modulo the hand size
    trustee = lambda chair, on: req(4, chair, struct.pack("<HBB", chair, on, 0))
    return {
        "start-bid-play": bytes([0, 7]) + start + bid(3) + lowest() + pass_() + pass_() + lowest(),
        "bids-rising": bytes([1, 11]) + bid(255) + bid(1) + bid(2) + bid(3) + lowest(),
        "all-pass-redeal": bytes([1, 12]) + pass_() + pass_() + pass_() + bid(1) + bid(255),
        "bid-after-one": bytes([2, 13]) + bid(1) + bid(2) + pass_() + bid(255) + lowest(),
        "lead-and-follow": bytes([3, 14]) + req(PLAY_FROM_HAND, CURRENT, [18, 19])
                           + req(PLAY_FROM_HAND, CURRENT, [0]) + pass_() + pass_()
                           + req(PLAY_FROM_HAND, CURRENT, [0, 1, 2, 3]),
        "standing-single": bytes([4, 15]) + req(PLAY_FROM_HAND, CURRENT, [0]) + pass_()
                           + req(PLAY_FROM_HAND, CURRENT, [16]) + pass_() + pass_(),
        "trustee": bytes([4, 16]) + trustee(0, 1) + trustee(1, 1) + trustee(2, 0)
                   + req(4, 1, struct.pack("<HBB", 2, 1, 0)),
        "after-game-end": bytes([5, 17]) + pass_() + start + bid(3) + lowest(),
        "bad-sizes": bytes([3, 18]) + req(1, CURRENT, [3, 3]) + req(2, CURRENT, [2, 0x03])
                     + req(2, CURRENT, [0]) + req(3, CURRENT, [0]) + req(4, 0, [0, 0, 1])
                     + req(2, 0xFF, [1, 0x03]) + req(3, 0xF5),
        "raw-subs": bytes([3, 19]) + req(RAW_SUB, CURRENT, [2, 0, 3, 0x03, 0x13, 0x23])
                    + req(RAW_SUB, 0, [8, 0]) + req(RAW_SUB, 1, [0xFF, 0xFF, 1])
                    + req(105, 0, [0] * 88) + req(7, 0),
    }


# ---- fuzz_robot_messages: [chair][seed] + [sub][len][wait][bytes] -----------------------

def msg(sub, payload, wait=0):
    return bytes([sub, len(payload), wait]) + bytes(payload)


ROWS = [DECK[0:17], DECK[17:34], DECK[34:51]]
BOTTOM = DECK[51:54]


def deal(current):
    rows = b"".join(bytes(r) + b"\0\0\0" for r in ROWS)
    return struct.pack("<H", current) + rows + bytes(BOTTOM) + bytes(3) + bytes(12) + bytes(2) + bytes(26)


def bid(user, current, score, top):
    return struct.pack("<HHBB", user, current, score, top)


def banker(landlord, top=3):
    return (struct.pack("<HBBHBBi", landlord, top, 0, landlord, 0, 0, 100) + bytes(BOTTOM) + b"\0"
            + bytes(200) + bytes(4))


def play(current, user, cards):
    return struct.pack("<BBHH", len(cards), 0, current, user) + bytes(cards)


def pass_(user, current, new_turn=0):
    return struct.pack("<BBHH", new_turn, 0, user, current)


def game_end():
    return bytes(88)


def robot_seeds():
    # The robot sits at chair 1; ROWS[1] is its hand.
    return {
        "landlord-leads": bytes([1, 3]) + msg(100, deal(1), 99) + msg(101, bid(1, NONE, 3, 3))
                          + msg(102, banker(1), 50) + msg(104, pass_(2, 0))
                          + msg(104, pass_(0, 1, 1), 50) + msg(105, game_end()),
        "farmer-follows": bytes([1, 4]) + msg(100, deal(0)) + msg(101, bid(0, 1, 1, 1), 40)
                          + msg(101, bid(1, 2, 255, 1)) + msg(101, bid(2, NONE, 255, 1))
                          + msg(102, banker(0, 1)) + msg(103, play(1, 0, [ROWS[0][16]]), 50)
                          + msg(103, play(2, 1, [ROWS[1][0]]), 5) + msg(104, pass_(2, 0)),
        "partner-standing": bytes([1, 5]) + msg(100, deal(2)) + msg(102, banker(0))
                            + msg(103, play(1, 2, [ROWS[2][0], ROWS[2][13]]), 50)
                            + msg(103, play(1, 0, [0x4E, 0x4F]), 50),
        "rocket-again": bytes([0, 6]) + msg(100, deal(0)) + msg(102, banker(0), 50)
                        + msg(103, play(0, 0, [0x4E, 0x4F]), 50),
        "without-chair": bytes([3, 7]) + msg(100, deal(NONE)) + msg(101, bid(0, NONE, 1, 1), 30)
                         + msg(104, pass_(0, NONE), 30),
        "bad-sizes": bytes([2, 8]) + msg(100, deal(2)[:107]) + msg(101, bid(0, 2, 1, 1)[:5])
                     + msg(102, banker(2) + b"\0") + msg(103, play(2, 0, [0x03])[:6])
                     + msg(104, pass_(0, 2) + b"\0") + msg(105, game_end()[:87])
                     + msg(103, bytes([21, 0, 2, 0, 0, 0]) + bytes(21)) + msg(7, b"", 20),
    }


def main():
    for name, data in table_seeds().items():
        write("fuzz_table_messages", name, data)
    for name, data in robot_seeds().items():
        write("fuzz_robot_messages", name, data)


if __name__ == "__main__":
    main()
