// How the in-process table and its seats reach each other: the seat interface, the queued
// message record and the queue that every receiver drains from its own pump.
//
// A sender never runs a handler of the receiver: it hands over a record, the receiver copies
// it into its queue and handles it on a later pump run, so no handler re-enters another.
#pragma once

#include <cstdlib>
#include <cstring>

#include "common/CArrayTemplate.h"
#include "rules/CardLogic.h"

// One queued message: the sender's chair (0 for messages of the table), the sub-command and
// a private copy of the record, allocated when queued and freed right after handling.
struct tagReceiveMessage {
  WORD wChairID;
  WORD wSubCmdID;
  void* pData;  // nullptr when wDataSize is 0
  WORD wDataSize;
};

// A seat of the table: chair 0 (the game client controller, or a robot in self-play) and the
// robot chairs 1 and 2. The table calls OnReceiveMessage with a record that may live on its
// stack; the seat copies it and answers at once.
class ITableSeat {
 public:
  virtual bool OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;

 protected:
  ~ITableSeat() = default;
};

// The receive queue: oldest first, one private copy per message.
class CReceiveQueue {
 public:
  CReceiveQueue() = default;
  ~CReceiveQueue() { RemoveAll(); }
  CReceiveQueue(const CReceiveQueue&) = delete;
  CReceiveQueue& operator=(const CReceiveQueue&) = delete;

  // Copies the record and appends it. False (nothing queued) when pData is null with a
  // non-zero size, or when memory runs out.
  bool Push(WORD wChairID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    if (pData == nullptr && wDataSize != 0) return false;
    tagReceiveMessage Message{wChairID, wSubCmdID, nullptr, wDataSize};
    if (wDataSize != 0) {
      Message.pData = std::malloc(wDataSize);
      if (Message.pData == nullptr) return false;
      std::memcpy(Message.pData, pData, wDataSize);
    }
    if (m_Messages.Add(Message) < 0) {
      std::free(Message.pData);
      return false;
    }
    return true;
  }

  // Takes the oldest message out of the queue; the caller frees it with Release.
  bool PopFront(tagReceiveMessage& Message) {
    if (m_Messages.IsEmpty()) return false;
    Message = m_Messages[0];
    m_Messages.RemoveAt(0);
    return true;
  }

  static void Release(tagReceiveMessage& Message) {
    std::free(Message.pData);
    Message.pData = nullptr;
  }

  // Frees every queued copy.
  void RemoveAll() {
    for (tagReceiveMessage& Message : m_Messages) Release(Message);
    m_Messages.RemoveAll();
  }

  bool IsEmpty() const { return m_Messages.IsEmpty(); }
  INT_PTR GetCount() const { return m_Messages.GetCount(); }

 private:
  CArrayTemplate<tagReceiveMessage> m_Messages;
};
