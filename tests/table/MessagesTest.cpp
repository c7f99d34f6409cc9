// The size rules of the card-game messages for records whose size depends on their content.
#include <gtest/gtest.h>

#include <vector>

#include "proto/CMD_Game.h"

// Each record goes through both validators, so a size right for one kind must fail the other. A
// request is one count byte plus its cards (20 cards: 21 bytes), a message six bytes plus its
// cards (20 cards: 26 bytes).
TEST(TableMessages, VariableSizeRecordsMatchTheirCountOrLength) {
  struct Case {
    const char* what;
    std::vector<BYTE> data;
    bool request, message;
  };
  // Card bytes stay zero, so an accepted row rests on size and count alone.
  auto record = [](size_t size, BYTE count) {
    std::vector<BYTE> r(size, 0);
    if (size > 0) r[0] = count;
    return r;
  };
  const Case cases[] = {
      {"request: one card", record(2, 1), true, false},
      {"request: twenty cards", record(21, 20), true, false},
      {"request: count 21", record(22, 21), false, false},
      {"request: count 0", record(1, 0), false, false},
      {"size 7, count 2", record(7, 2), false, false},
      {"message: one card", record(7, 1), false, true},
      {"message: twenty cards", record(26, 20), false, true},
      {"message: count 21", record(27, 21), false, false},
      {"message: header only", record(6, 0), false, false},
      {"empty", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty vector's data() may be non-null, so null is passed explicitly.
    const void* p = c.data.empty() ? nullptr : c.data.data();
    EXPECT_EQ(IsValidPlayRequestSize(p, c.data.size()), c.request);
    EXPECT_EQ(IsValidPlayMessageSize(p, c.data.size()), c.message);
  }
}

TEST(TableMessages, AChatIsAcceptedOnlyAtItsTextLengthPlusTwenty) {
  CMD_FrameChat chat{};
  chat.wTextLength = 5;
  EXPECT_TRUE(IsValidFrameChatSize(&chat, 25));
  // One byte either side of 20 + 5 = 25 fails.
  EXPECT_FALSE(IsValidFrameChatSize(&chat, 24));
  EXPECT_FALSE(IsValidFrameChatSize(&chat, 26));
  EXPECT_FALSE(IsValidFrameChatSize(&chat, 19));
  chat.wTextLength = 0;
  EXPECT_TRUE(IsValidFrameChatSize(&chat, 20));
  chat.wTextLength = 0xFFFF;  // longer than any chat buffer
  // This length would need 20 + 65535 = 65555 bytes, more than 16 bits can hold.
  EXPECT_FALSE(IsValidFrameChatSize(&chat, 0xFFFF));
  EXPECT_FALSE(IsValidFrameChatSize(nullptr, 20));
}
