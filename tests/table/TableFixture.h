// An in-process table on a virtual clock and three seats that record every message the
// table delivers, in delivery order; helpers for crafted deals. No engine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "table/Table.h"

namespace tabletest {

struct Delivered {
  WORD wChairID;  // the receiving seat
  WORD wSubCmdID;
  std::vector<BYTE> Data;
};

// A seat that keeps a copy of every message, appended to a log shared by all seats.
class RecordingSeat final : public ITableSeat {
 public:
  RecordingSeat(WORD wChairID, std::vector<Delivered>* pLog) : m_wChairID(wChairID), m_pLog(pLog) {}
  bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) override {
    const BYTE* p = static_cast<const BYTE*>(pData);
    m_pLog->push_back({m_wChairID, wSubCmdID, std::vector<BYTE>(p, p + wDataSize)});
    return true;
  }

 private:
  WORD m_wChairID;
  std::vector<Delivered>* m_pLog;
};

// A deal: 17 cards per chair and 3 bottom cards. Fill() completes the given cards with the
// unused cards of the deck in deck-table order.
struct Deal {
  BYTE cbHand[GAME_PLAYER][NORMAL_COUNT] = {};
  BYTE cbBottom[BACK_COUNT] = {};

  static Deal Fill(const std::vector<BYTE>& c0, const std::vector<BYTE>& c1,
                   const std::vector<BYTE>& c2, const std::vector<BYTE>& bottom = {}) {
    Deal d;
    std::vector<BYTE> used;
    for (auto* l : {&c0, &c1, &c2, &bottom}) used.insert(used.end(), l->begin(), l->end());
    std::vector<BYTE> rest;
    for (BYTE c : CGameLogicS::m_cbCardData)
      if (std::find(used.begin(), used.end(), c) == used.end()) rest.push_back(c);
    size_t next = 0;
    auto fill = [&](const std::vector<BYTE>& given, BYTE* out, size_t n) {
      size_t i = 0;
      for (BYTE c : given) out[i++] = c;
      while (i < n) out[i++] = rest[next++];
    };
    fill(c0, d.cbHand[0], NORMAL_COUNT);
    fill(c1, d.cbHand[1], NORMAL_COUNT);
    fill(c2, d.cbHand[2], NORMAL_COUNT);
    fill(bottom, d.cbBottom, BACK_COUNT);
    return d;
  }
};

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = CTableFrameSink::create(&clock);
    table->SetSeedWithTime(false);
    for (WORD i = 0; i < GAME_PLAYER; i++)
      seats.emplace_back(std::make_unique<RecordingSeat>(i, &log));
    table->SetGameClient(seats[0].get());
    table->SetGameAndroid(seats[1].get(), seats[2].get());
    table->GetRandom().Seed(12345);
  }
  void TearDown() override {
    table->SetGameClient(nullptr);
    table->SetGameAndroid(nullptr, nullptr);
    table = nullptr;
  }

  // Starts a game with the deal; the log is emptied afterwards unless keepLog.
  void Start(const Deal& d, WORD wFirstUser, bool keepLog = false) {
    ASSERT_TRUE(table->OnEventGameStartWithDeal(d.cbHand, d.cbBottom, wFirstUser));
    if (!keepLog) log.clear();
  }
  bool Bid(WORD chair, BYTE score) { return table->OnGameMessage(chair, SUB_C_BID, &score, 1); }
  bool Play(WORD chair, std::initializer_list<BYTE> cards) {
    CMD_C_Play p{};
    p.cbCardCount = static_cast<BYTE>(cards.size());
    std::copy(cards.begin(), cards.end(), p.cbCardData);
    return table->OnGameMessage(chair, SUB_C_PLAY, &p, static_cast<WORD>(1 + cards.size()));
  }
  bool Pass(WORD chair) { return table->OnGameMessage(chair, SUB_C_PASS, nullptr, 0); }

  // Plays the chair's whole hand as singles, lowest first, the other two passing each time.
  void PlayOutAsSingles(WORD chair) {
    while (table->GetHandCount(chair) > 0) {
      ASSERT_EQ(table->GetCurrentUser(), chair);
      BYTE card = table->GetHandCards(chair)[table->GetHandCount(chair) - 1];
      ASSERT_TRUE(Play(chair, {card}));
      if (table->GetHandCount(chair) == 0) break;
      ASSERT_TRUE(Pass((chair + 1) % 3));
      ASSERT_TRUE(Pass((chair + 2) % 3));
    }
  }

  // Messages of one sub-command, optionally to one chair.
  std::vector<Delivered> Sent(WORD sub, WORD chair = INVALID_CHAIR) const {
    std::vector<Delivered> out;
    for (const Delivered& m : log)
      if (m.wSubCmdID == sub && (chair == INVALID_CHAIR || m.wChairID == chair)) out.push_back(m);
    return out;
  }
  template <typename T>
  static T As(const Delivered& m) {
    T t{};
    std::memcpy(&t, m.Data.data(), std::min(sizeof(T), m.Data.size()));
    return t;
  }

  CVirtualTableClock clock;  // outlives the table
  std::unique_ptr<CTableFrameSink> table;
  std::vector<Delivered> log;
  std::vector<std::unique_ptr<RecordingSeat>> seats;
};

}  // namespace tabletest
