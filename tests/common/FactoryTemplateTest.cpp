/*
 * Exercises a record pool through its public calls: ActiveItem hands records out, FreeItem and
 * FreeAllItem take them back, and the counters tell active, free and stored records apart. Each
 * test builds its own pool, so no state passes between them. The order of the frees matters,
 * because reuse is checked as last in, first out.
 */
#include <gtest/gtest.h>

#include "common/CFactoryTemplate.h"

namespace {

struct Record {
  int nValue = 0;
};

TEST(FactoryTemplate, FreedRecordsAreReusedLastFirst) {
  CFactoryTemplate<Record> pool;
  Record* a = pool.ActiveItem();
  Record* b = pool.ActiveItem();
  Record* c = pool.ActiveItem();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(pool.GetStorageCount(), 3);

  EXPECT_TRUE(pool.FreeItem(a));
  EXPECT_TRUE(pool.FreeItem(c));
  EXPECT_EQ(pool.GetActiveCount(), 1);
  EXPECT_EQ(pool.GetFreeCount(), 2);

  EXPECT_EQ(pool.ActiveItem(), c);  // the last freed record comes back first
  EXPECT_EQ(pool.ActiveItem(), a);
  EXPECT_EQ(pool.GetStorageCount(), 3);  // nothing new was allocated
  Record* d = pool.ActiveItem();
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(pool.GetStorageCount(), 4);
}

TEST(FactoryTemplate, FreeingARecordThatIsNotActiveIsIgnored) {
  CFactoryTemplate<Record> pool;
  Record* a = pool.ActiveItem();
  Record outsider;
  EXPECT_FALSE(pool.FreeItem(&outsider));
  EXPECT_TRUE(pool.FreeItem(a));
  EXPECT_FALSE(pool.FreeItem(a));  // already free: not added twice
  EXPECT_EQ(pool.GetFreeCount(), 1);
  EXPECT_EQ(pool.GetActiveCount(), 0);
}

TEST(FactoryTemplate, StorageLimitStopsAllocation) {
  CFactoryTemplate<Record> pool(2);
  EXPECT_NE(pool.ActiveItem(), nullptr);
  Record* b = pool.ActiveItem();
  EXPECT_EQ(pool.ActiveItem(), nullptr);
  // The limit counts stored records, not active ones, so a pool at its limit still serves a freed
  // one.
  pool.FreeItem(b);
  EXPECT_EQ(pool.ActiveItem(), b);
  pool.FreeAllItem();
  EXPECT_EQ(pool.GetFreeCount(), 2);
  EXPECT_EQ(pool.EnumActiveObject(0), nullptr);
}

}  // namespace
