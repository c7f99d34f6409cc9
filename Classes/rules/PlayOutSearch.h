// CPlayOutSearch: the robots' safety tests on what a rule object knows about the deal. Is
// a play unbeatable (no opponent can answer it), is it sensible to play now (unbeatable, no
// bomb broken up or spent without need), and can the chair play out its whole hand with
// unbeatable plays after it (a depth-first search over pooled nodes).
//
// It reads the knowledge it is given, which must outlive it, and never changes it. Its
// heap use is the node pool, which grows to the deepest search seen and is kept, and two
// fixed tables of what earlier searches found (made on the first search, 192 KB).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/CArrayTemplate.h"
#include "rules/DealKnowledge.h"
#include "rules/PlayEnumerator.h"

// One node of the play-out search: a remaining hand and its lead candidates.
struct tagHandCardInfo {
  BYTE cbHandCardData[MAX_COUNT];
  BYTE cbHandCardCount;
  tagOutCardTypeResult CardTypeResult[TYPE_ENTRY_COUNT];
  BYTE cbBombCardData[MAX_COUNT];  // the hand's bombs (GetAllBomCard), read by every test
  BYTE cbBombCardCount;
  // Where the search goes on at this node: every candidate before it has been tried.
  BYTE cbResumeType;
  BYTE cbResumeIndex;
  tagHandCardInfo();
};

// Node pool and search stack of TestOutAllCard: nodes are reused through the free list and
// only deleted by ClearAll (when the owning search goes). The top is the last node.
class tagStackHandCardInfo {
 public:
  tagStackHandCardInfo() = default;
  ~tagStackHandCardInfo() { ClearAll(); }
  tagStackHandCardInfo(const tagStackHandCardInfo&) = delete;
  tagStackHandCardInfo& operator=(const tagStackHandCardInfo&) = delete;

  // Copies the node (hand, count, all 13 entries) into a pooled node on top of the stack.
  // False when no node could be had (out of memory).
  bool Push(const tagHandCardInfo& HandCardInfo);
  // A pooled node on top of the stack for the caller to fill; null when out of memory.
  tagHandCardInfo* PushNode();
  // The top node back to the free list (nothing is freed); nothing when empty.
  void Pop();
  // Every stacked node, front first, back to the free list.
  void InitStack();
  // Deletes every node of the stack and of the free list.
  void ClearAll();

  bool IsEmpty() const { return m_Stack.IsEmpty(); }
  INT_PTR GetCount() const { return m_Stack.GetCount(); }
  tagHandCardInfo* Top() { return m_Stack.IsEmpty() ? nullptr : m_Stack[m_Stack.GetCount() - 1]; }
  // Nodes owned (stacked and free): the pool's size.
  INT_PTR GetNodeCount() const { return m_Stack.GetCount() + m_FreeList.GetCount(); }

 private:
  CArrayTemplate<tagHandCardInfo*> m_FreeList;
  CArrayTemplate<tagHandCardInfo*> m_Stack;
};

// The opponents' hands as the safety tests read them (defined with the tests).
struct tagPreparedEnemies;

class CPlayOutSearch : private CPlayEnumerator {
 public:
  explicit CPlayOutSearch(const CDealKnowledge& Knowledge);
  ~CPlayOutSearch();
  CPlayOutSearch(const CPlayOutSearch&) = delete;
  CPlayOutSearch& operator=(const CPlayOutSearch&) = delete;

  // True when no opponent of the chair (both farmers for the landlord, else the landlord)
  // can beat the play.
  bool IsLargestCard(WORD wTestUser, const BYTE cbOutCardData[], BYTE cbOutCardCount) const;
  // True when playing the cards from the hand now is sensible (unbeatable, no bomb broken).
  bool VerifyOutCard(WORD wTestUser, const BYTE cbOutCardData[], BYTE cbOutCardCount,
                     const BYTE cbCurHandCardData[], BYTE cbCurHandCardCount,
                     bool bFirstOutCard) const;
  // True when, after this play, the chair can play out its whole hand with unbeatable
  // plays (searched for at most 500 steps).
  bool TestOutAllCard(WORD wTestUser, const BYTE cbWantOutCard[], BYTE cbWantOutCardCount,
                      bool bFirstOutCard);

  // The node pool and stack of TestOutAllCard.
  tagStackHandCardInfo& GetStack() { return m_StackHandCardInfo; }

 private:
  // VerifyOutCard from its step 3, for a play already known to be unbeatable; cbBombs are
  // the hand's bombs (GetAllBomCard), which the play-out search finds once per node.
  bool VerifyUnbeatenOutCard(WORD wTestUser, const BYTE cbOutCardData[], BYTE cbOutCardCount,
                             const BYTE cbCurHandCardData[], BYTE cbCurHandCardCount,
                             bool bFirstOutCard, const BYTE cbBombs[], BYTE cbBombCount) const;

  // What a search from a remaining hand came to, on the position it was searched in: the
  // steps it took to try every play-out of the hand (bFound false), or to reach the last
  // play (bFound true); or, for a search cut off by the step limit (bEnded false), the
  // steps it ran without coming to either. A search depends only on its hand and on that
  // position (the opponents' hands, the chair, its card count, the landlord, the lead
  // flag), and the same hand comes back through every order of the plays that lead to it,
  // so the search takes such a result instead of walking the hand again, counting the same
  // steps.
  struct tagSearchMemo {
    std::uint64_t nHand = 0;      // the hand as a card set
    std::uint32_t nPosition = 0;  // the position's number; 0: an empty slot
    std::uint16_t nSteps = 0;
    bool bFound = false;
    bool bEnded = true;
  };
  // The position a search runs in, as far as the search reads it.
  struct tagSearchPosition {
    std::uint64_t nEnemyHand[GAME_PLAYER] = {};
    BYTE cbEnemyCount[GAME_PLAYER] = {};
    BYTE cbOwnCount = 0;
    WORD wTestUser = INVALID_CHAIR;
    WORD wBanker = INVALID_CHAIR;
    bool bFirstOutCard = false;
    bool operator==(const tagSearchPosition&) const = default;
  };
  static constexpr std::size_t kMemoSlots = 8192;  // a power of two
  // Whether the opponents can answer a play, on the position it was asked in: the same
  // plays are candidates of most nodes of a search.
  struct tagAnswerMemo {
    std::uint64_t nPlay = 0;      // the play as a card set
    std::uint32_t nPosition = 0;  // 0: an empty slot
    bool bUnbeaten = false;
  };
  static constexpr std::size_t kAnswerSlots = 4096;  // a power of two

  // The number of the position of a search (a new one when it differs from the last
  // search's); 0 when the hands cannot be told apart by their card sets.
  std::uint32_t PositionOf(WORD wTestUser, bool bFirstOutCard);
  tagSearchMemo* FindMemo(std::uint64_t nHand, std::uint32_t nPosition);
  void KeepMemo(std::uint64_t nHand, std::uint32_t nPosition, int nSteps, bool bFound,
                bool bEnded = true);

  // The opponents of the chair prepared for the tests, made again only when the chair, the
  // landlord or an opponent's hand is not the one they were made from.
  const tagPreparedEnemies& PreparedEnemies(WORD wTestUser) const;

  const CDealKnowledge& m_Knowledge;
  tagStackHandCardInfo m_StackHandCardInfo;
  mutable std::unique_ptr<tagPreparedEnemies> m_pEnemies;
  std::vector<tagSearchMemo> m_Memo;        // kMemoSlots slots, one place for each hand
  std::vector<tagAnswerMemo> m_AnswerMemo;  // kAnswerSlots slots, one place for each play
  tagSearchPosition m_LastPosition;
  std::uint32_t m_nPosition = 0;  // the last position's number
};
