/*
 * Checks file lookup and writing, name masks, the clock, range-checked values and number parsing.
 * The file tests first create a TempDir and then pass relative names, which must resolve inside
 * that folder. Refusals show up in two ways: lookups give a false result, while reads, writes,
 * assignments and conversions throw a typed error.
 */
#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Resolver, MatchesEveryComponentCaseInsensitively) {
  testing_support::TempDir dir;
  dir.Write("Machines/Lucky.txt", "x");
  auto p = ResolveExisting("MACHINES\\LUCKY.TXT");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, dir.path() / "Machines" / "Lucky.txt");
  EXPECT_TRUE(FileExists("machines\\lucky.txt"));
  EXPECT_TRUE(FileExists("Machines/Lucky.txt"));
  EXPECT_TRUE(DirectoryExists("MACHINES"));
  EXPECT_FALSE(FileExists("MACHINES"));
  EXPECT_FALSE(FileExists("Machines\\Other.txt"));
}

TEST(Resolver, RefusesPathsThatLeaveTheDataFolder) {
  testing_support::TempDir dir;
  dir.Write("A.TXT", "x");
  // Even X\..\A.TXT is refused, although it would end up inside the folder again. The doubled
  // backslash gives an empty component.
  for (const char* bad : {"..\\A.TXT", "X\\..\\A.TXT", "\\A.TXT", "/etc/passwd", "C:\\A.TXT", "", "A\\\\B"}) {
    EXPECT_FALSE(SplitGamePath(bad)) << bad;
    EXPECT_FALSE(ResolveExisting(bad)) << bad;
    EXPECT_THROW(ReadWholeFile(bad), EFOpenError) << bad;
  }
  EXPECT_TRUE(FileExists(".\\A.TXT"));
}

TEST(Resolver, WritesReplaceTheExistingSpellingAtomically) {
  testing_support::TempDir dir;
  dir.Write("Machines/State.CFG", "old");
  WriteWholeFile("MACHINES\\STATE.CFG", "new", 3);
  EXPECT_EQ(dir.Read("Machines/State.CFG"), "new");
  // A count of one shows that neither a second spelling nor a temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "Machines"),
                          std::filesystem::directory_iterator()), 1);
  EXPECT_THROW(WriteWholeFile("NOFOLDER\\X.CFG", "x", 1), EFCreateError);
  EXPECT_THROW(WriteWholeFile("..\\X.CFG", "x", 1), EFCreateError);
}

TEST(Masks, WildcardsIgnoreCase) {
  struct Case { const char* name; const char* mask; bool match; };
  // A star may match nothing, as in S.ZQV, while a question mark needs one character.
  const Case cases[] = {
      {"S0.ZQV", "S*.ZQV", true}, {"s12.zqv", "S*.ZQV", true}, {"X.ZQV", "S*.ZQV", false},
      {"S0.ZQVX", "S*.ZQV", false}, {"ab", "a?", true}, {"a", "a?", false},
      {"anything", "*.*", true}, {"S.ZQV", "S*.ZQV", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(Clock, TicksAdvanceAndDateIsNotEmpty) {
  uint32_t a = GetTickCount();
  SleepMs(5);
  // Unsigned subtraction stays right when the counter wraps.
  EXPECT_GE(GetTickCount() - a, 4u);
  EXPECT_FALSE(ShortDateString().empty());
}

TEST(Ranged, OutOfRangeRaises) {
  Ranged<uint8_t, 0, 5> v;
  v = 5;
  EXPECT_EQ(int(v), 5);
  EXPECT_THROW(v = 6, ERangeError);
  EXPECT_THROW(v += 1, ERangeError);
  // Both refused changes must leave the old 5 in place.
  EXPECT_EQ(int(v), 5);
  RArray<int, 91, 99> a;
  a[91] = 1;
  EXPECT_THROW(a[90], ERangeError);
  EXPECT_THROW(a[100], ERangeError);
}

TEST(Conversions, StrToIntIsStrict) {
  EXPECT_EQ(StrToInt("-42"), -42);
  // The dollar sign marks hexadecimal: 1 * 16 + 15 = 31.
  EXPECT_EQ(StrToInt("$1F"), 31);
  for (const char* bad : {"", " 1", "1 ", "1.5", "abc", "99999999999"})
    EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
  EXPECT_DOUBLE_EQ(StrToFloat("0.25"), 0.25);
  EXPECT_THROW(StrToFloat("0,25"), EConvertError);
}

}  // namespace
