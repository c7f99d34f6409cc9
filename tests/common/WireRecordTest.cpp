/*
 * Checks the helpers that copy packed records and fixed-size text out of and into raw bytes. The
 * packed sample record serves the first two tests; the third walks a plain byte array with a
 * reader. Refused calls are checked as closely as accepted ones: they must leave the target and
 * the position as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/WireRecord.h"

namespace {

#pragma pack(push, 1)
struct Sample {
  std::uint16_t wMain;
  std::uint32_t dwValue;
  char szName[8];
};
#pragma pack(pop)
// Packing leaves no gap: dwValue starts at 2, szName at 2 + 4 = 6, and the record ends at 6 + 8 =
// 14.
WIRE_RECORD_SIZE(Sample, 14);
WIRE_FIELD_OFFSET(Sample, dwValue, 2);
WIRE_FIELD_OFFSET(Sample, szName, 6);

TEST(WireRecord, RecordsAreCopiedOnlyAfterTheSizeCheck) {
  std::uint8_t bytes[20] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 'a', 'b'};
  Sample s{};
  s.wMain = 7;
  EXPECT_FALSE(wire::ReadExact(bytes, sizeof(Sample) - 1, s));
  EXPECT_FALSE(wire::ReadExact(bytes, sizeof(Sample) + 1, s));
  EXPECT_FALSE(wire::ReadAtLeast(bytes, sizeof(Sample) - 1, s));
  EXPECT_FALSE(wire::ReadExact<Sample>(nullptr, sizeof(Sample), s));
  // Packed fields are copied out before comparing: gtest binds references to its arguments.
  std::uint16_t main = s.wMain;
  EXPECT_EQ(main, 7);  // untouched by the refusals
  ASSERT_TRUE(wire::ReadExact(bytes, sizeof(Sample), s));
  main = s.wMain;
  const std::uint32_t value = s.dwValue;
  EXPECT_EQ(main, 0x1234);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_TRUE(wire::ReadAtLeast(bytes, sizeof(bytes), s));
}

TEST(WireRecord, FixedTextFieldsStopAtTheirSize) {
  Sample s;
  std::memset(s.szName, 'x', sizeof(s.szName));  // no terminator at all
  EXPECT_EQ(wire::FieldText(s.szName), "xxxxxxxx");
  wire::TerminateField(s.szName);
  EXPECT_STREQ(s.szName, "xxxxxxx");

  wire::SetFieldText(s.szName, "abcdefghijk");
  EXPECT_STREQ(s.szName, "abcdefg");
  wire::SetFieldText(s.szName, "ab");
  EXPECT_EQ(wire::FieldText(s.szName), "ab");
  EXPECT_EQ(s.szName[7], 0);
}

TEST(WireRecord, ReaderNeverPassesTheEnd) {
  // Seven bytes: the reads of 2 and 4 leave one, which the refused read and skip must not use up.
  const std::uint8_t bytes[] = {1, 0, 2, 0, 0, 0, 9};
  wire::Reader r(bytes, sizeof(bytes));
  std::uint16_t a = 0;
  std::uint32_t b = 0;
  std::uint16_t c = 0xAAAA;
  ASSERT_TRUE(r.Read(a));
  ASSERT_TRUE(r.Read(b));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2u);
  EXPECT_FALSE(r.Read(c));  // one byte left, two asked
  EXPECT_EQ(c, 0xAAAA);
  EXPECT_EQ(r.Remaining(), 1u);
  EXPECT_FALSE(r.Skip(2));
  EXPECT_TRUE(r.Skip(1));
}

}  // namespace
