// Records of the card game as the table sends them to a seat, and the controller's reading
// of one into the seat's game model (its size first, then the model's checks). Shared by the
// model's own tests and the offline games that replay what the table sent.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/GameClientModel.h"
#include "proto/CMD_Game.h"

namespace modeltest {

using Bytes = std::vector<BYTE>;

template <typename T>
Bytes Raw(const T& record, size_t size = sizeof(T)) {
  Bytes b(size, 0);
  std::memcpy(b.data(), &record, std::min(size, sizeof(T)));
  return b;
}

// A play record of `cards` by `player`, `next` to act; a pass record.
inline Bytes PlayRecord(WORD player, WORD next, const Bytes& cards) {
  CMD_S_Play p{};
  p.cbCardCount = static_cast<BYTE>(cards.size());
  p.wPlayUser = player;
  p.wCurrentUser = next;
  std::copy(cards.begin(), cards.end(), p.cbCardData);
  return Raw(p, CMD_S_PLAY_HEAD + cards.size());
}
inline CMD_S_Pass PassRecord(WORD passer, WORD next, BYTE newTurn = 0) {
  CMD_S_Pass p{};
  p.cbNewTurn = newTurn;
  p.wPassUser = passer;
  p.wCurrentUser = next;
  return p;
}

// One record to the seat.
struct Message {
  WORD sub;
  Bytes bytes;
};

// The record read as the controller reads it; false when its size or the model refuses it.
inline bool Apply(CGameClientModel& m, const Message& msg, WORD wMe = 0) {
  const void* p = msg.bytes.data();
  const WORD n = static_cast<WORD>(msg.bytes.size());
  switch (msg.sub) {
    case SUB_S_DEAL: {
      CMD_S_Deal r{};
      return wire::ReadExact(p, n, r) && m.ApplyDeal(r, wMe);
    }
    case SUB_S_BID: {
      CMD_S_Bid r{};
      return wire::ReadExact(p, n, r) && m.ApplyBid(r);
    }
    case SUB_S_BANKER: {
      CMD_S_Banker r{};
      return wire::ReadExact(p, n, r) && m.ApplyBanker(r);
    }
    case SUB_S_PLAY: {
      if (!IsValidPlayMessageSize(p, n)) return false;
      CMD_S_Play r{};
      std::memcpy(&r, p, n);
      return m.ApplyPlay(r);
    }
    case SUB_S_PASS: {
      CMD_S_Pass r{};
      return wire::ReadExact(p, n, r) && m.ApplyPass(r);
    }
    case SUB_S_GAME_END: {
      CMD_S_GameEnd r{};
      return wire::ReadExact(p, n, r) && m.ApplyGameEnd(r);
    }
    case SUB_TRUSTEE: {
      CMD_Trustee r{};
      return wire::ReadExact(p, n, r) && m.ApplyTrustee(r);
    }
    default:
      return false;
  }
}

// Where a record names the chair it is about (the bidder, the player, ...); -1 for none.
inline int ChairOffset(WORD sub) {
  switch (sub) {
    case SUB_S_DEAL:  // the first bidder
    case SUB_S_BID:
    case SUB_S_BANKER:
    case SUB_TRUSTEE:
      return 0;
    case SUB_S_PASS:
      return 2;
    case SUB_S_PLAY:
      return 4;
    default:
      return -1;
  }
}

}  // namespace modeltest
