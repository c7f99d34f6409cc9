#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/CArrayTemplate.h"

namespace {

struct Item {
  std::uint16_t wChair;
  std::uint32_t dwValue;
};

std::vector<int> Contents(const CArrayTemplate<int>& a) { return {a.begin(), a.end()}; }

TEST(ArrayTemplate, CapacityFollowsTheGrowRule) {
  struct Case {
    INT_PTR growBy;
    INT_PTR startCount;  // elements added one by one before the step that is checked
    INT_PTR expectedCapacityAfterNextAdd;
  };
  // With no grow step the array grows by an eighth of its count, clamped to 4..1024.
  const Case cases[] = {
      {0, 0, 1 + 4},             // empty: requested 1 plus the minimum of 4
      {0, 5, 6 + 4},             // 5 / 8 = 0 -> 4
      {0, 80, 81 + 10},          // 80 / 8 = 10
      {0, 16000, 16001 + 1024},  // 2000 clamped to 1024
      {3, 0, 1 + 3},             // explicit grow step
      {3, 4, 5 + 3},
  };
  for (const Case& c : cases) {
    CArrayTemplate<int> a(c.growBy);
    ASSERT_TRUE(a.SetSize(c.startCount));
    a.FreeExtra();  // capacity == count, so the next Add must grow
    ASSERT_EQ(a.Add(7), c.startCount);
    EXPECT_EQ(a.GetCapacity(), c.expectedCapacityAfterNextAdd)
        << "growBy=" << c.growBy << " startCount=" << c.startCount;
  }
}

TEST(ArrayTemplate, NewSlotsAreZeroedAfterShrinkAndRegrow) {
  CArrayTemplate<Item> a;
  for (std::uint16_t i = 0; i < 6; ++i) a.Add(Item{i, 0xFFFFFFFFu});
  ASSERT_TRUE(a.SetSize(2));
  ASSERT_TRUE(a.SetSize(6));  // within capacity: the old values must not come back
  for (INT_PTR i = 2; i < 6; ++i) {
    EXPECT_EQ(a[i].wChair, 0);
    EXPECT_EQ(a[i].dwValue, 0u);
  }
  ASSERT_TRUE(a.SetAtGrow(9, Item{9, 9}));
  EXPECT_EQ(a.GetCount(), 10);
  EXPECT_EQ(a[8].dwValue, 0u);
  EXPECT_EQ(a[9].wChair, 9);
}

TEST(ArrayTemplate, InsertAndRemoveShift) {
  CArrayTemplate<int> a;
  for (int v : {1, 2, 3, 4, 5}) a.Add(v);
  ASSERT_TRUE(a.InsertAt(1, 9, 2));
  EXPECT_EQ(Contents(a), (std::vector<int>{1, 9, 9, 2, 3, 4, 5}));
  ASSERT_TRUE(a.InsertAt(a.GetCount(), 6));  // at the end
  ASSERT_TRUE(a.RemoveAt(0, 3));
  EXPECT_EQ(Contents(a), (std::vector<int>{2, 3, 4, 5, 6}));
  ASSERT_TRUE(a.RemoveAt(4));
  EXPECT_EQ(Contents(a), (std::vector<int>{2, 3, 4, 5}));
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetCapacity(), 0);
}

TEST(ArrayTemplate, OutOfRangeIndexesAreRefusedAndWriteNothing) {
  CArrayTemplate<int> a;
  for (int v : {1, 2, 3}) a.Add(v);
  EXPECT_FALSE(a.SetAt(3, 0));
  EXPECT_FALSE(a.SetAt(-1, 0));
  EXPECT_FALSE(a.InsertAt(4, 0));
  EXPECT_FALSE(a.InsertAt(-1, 0));
  EXPECT_FALSE(a.InsertAt(0, 0, 0));
  EXPECT_FALSE(a.RemoveAt(3));
  EXPECT_FALSE(a.RemoveAt(1, 3));  // range runs past the end
  EXPECT_FALSE(a.RemoveAt(-1));
  EXPECT_FALSE(a.SetAtGrow(-1, 0));
  EXPECT_FALSE(a.SetSize(-1));
  EXPECT_EQ(a.GetAt(3), 0);
  EXPECT_EQ(a.GetAt(-5), 0);
  EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 3}));
}

TEST(ArrayTemplate, CopyAndAppendIncludingSelf) {
  CArrayTemplate<int> a;
  for (int v : {1, 2}) a.Add(v);
  CArrayTemplate<int> b(a);
  b.Append(b);
  EXPECT_EQ(Contents(b), (std::vector<int>{1, 2, 1, 2}));
  a = b;
  EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 1, 2}));
  b.SetAt(0, 5);
  EXPECT_EQ(a[0], 1);  // deep copy
}

}  // namespace
