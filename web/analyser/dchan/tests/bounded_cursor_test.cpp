// The bounded reader every parser of a trace line goes through.
#include <gtest/gtest.h>

#include "dchan/bounded_cursor.h"
#include "vorn_exception.h"

namespace {

// Each value is its index plus one, so reading a 4 proves the cursor stood at index 3.
const unsigned short kOctets[] = {1, 2, 3, 4, 5};

TEST(BoundedCursor, ReadsItsRangeAndNoFurther) {
  OctetCursor cursor(kOctets, 5);
  std::vector<unsigned short> read;
  while (!cursor.AtEnd()) read.push_back(cursor.Next());
  EXPECT_EQ(read, (std::vector<unsigned short>{1, 2, 3, 4, 5}));
  EXPECT_THROW(cursor.Next(), vornException);
  EXPECT_THROW(cursor.Peek(), vornException);
  // EXPECT_THROW checks just the type, so the fault is caught once more to compare its code and
  // file. This also shows that a failed Next keeps failing.
  try {
    cursor.Next();
  } catch (const vornException& fault) {
    EXPECT_EQ(fault.GetType(), vornExcArrayIndexOverflow);
    EXPECT_STREQ(fault.GetFile(), "analyser/analyser");
  }
}

TEST(BoundedCursor, WindowsAreCutToTheirParent) {
  const OctetCursor whole(kOctets, 5);
  // From index 3 two octets are left, so the requested 100 become 2.
  OctetCursor inner = whole.Window(3, 100);
  EXPECT_EQ(inner.Index(), 3u);
  EXPECT_EQ(inner.Remaining(), 2u);
  EXPECT_EQ(inner.Next(), 4);

  // A start beyond the parent is pulled back to its end, index 5, and leaves nothing to read.
  const OctetCursor beyond = whole.Window(9, 2);
  EXPECT_TRUE(beyond.AtEnd());
  EXPECT_EQ(beyond.Index(), 5u);

  // A window of a window never reaches back outside it.
  const OctetCursor middle = whole.Window(1, 2);
  // The parent covers indexes 1 and 2, and Index still counts from the start of the whole buffer.
  OctetCursor nested = middle.Window(0, 10);
  EXPECT_EQ(nested.Index(), 1u);
  EXPECT_EQ(nested.Remaining(), 2u);
}

TEST(BoundedCursor, SkipStopsAtTheEnd) {
  OctetCursor cursor(kOctets, 5);
  cursor.Skip(3);
  EXPECT_EQ(cursor.Peek(), 4);
  cursor.Skip(100);
  EXPECT_TRUE(cursor.AtEnd());
}

TEST(BoundedCursor, NullBufferIsEmpty) {
  OctetCursor cursor(nullptr, 10);
  EXPECT_TRUE(cursor.AtEnd());
  EXPECT_TRUE(OctetCursor().Window(0, 4).AtEnd());
}

}  // namespace
