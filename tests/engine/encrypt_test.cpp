/*
 * Checks the scrambling of data files from the generator up to whole text files. KeyFromName turns
 * a file name and a base into a key, CryptStream seeds the generator with a key and combines its
 * draws with the bytes, and LoadStrings and SaveStrings move string lists through files, scrambled
 * or plain. The generator's state is the global RandSeed, so tests set it before drawing, and
 * CryptStream has to hand it back unchanged. The pinned bytes fix the file format: a change that
 * breaks them makes existing scrambled files unreadable.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/u_Encrypt.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Overwrites the global RandSeed and leaves it advanced by n steps. Random(256) stays below 256,
// so the cast loses nothing.
Bytes Draws(uint32_t seed, int n) {
  RandSeed = seed;
  Bytes out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(Random(256)));
  return out;
}

// The states fit seed * 0x08088405 + 1, cut to 32 bits: from 1 the first is 0x08088406. The drawn
// values are ignored here.
TEST(Generator, FollowsTheRecurrence) {
  RandSeed = 1;
  const uint32_t states[] = {0x08088406u, 0xDC6DAC1Fu, 0x33DC589Cu, 0x45DE2B0Du};
  for (uint32_t expected : states) {
    Random(256);
    EXPECT_EQ(RandSeed, expected);
  }
}

// A byte draw is the top byte of the new state: 0x08088406 gives 0x08. Seed 0 steps to state 1, so
// its draws are 0x00 followed by those of seed 1.
TEST(Generator, ByteDrawsMatchPinnedVectors) {
  struct Case { uint32_t seed; Bytes bytes; };
  const Case cases[] = {
      {1, {0x08, 0xDC, 0x33, 0x45, 0xAB, 0x51, 0x29, 0x5F}},
      {0, {0x00, 0x08, 0xDC, 0x33, 0x45, 0xAB, 0x51, 0x29}},
      {0x12345678u, {0xCB, 0x79, 0xD9, 0xF2, 0xE6, 0xE2, 0x9D, 0xCA}},
      {0xFFFFFFFFu, {0xF7, 0x33, 0x84, 0x21, 0xDF, 0x06, 0x79, 0xF3}},
  };
  for (const auto& c : cases) EXPECT_EQ(Draws(c.seed, 8), c.bytes) << "seed " << c.seed;
}

// The draw is the high 32 bits of state * range. The third state from seed 0 is 0xDC6DAC1F, about
// 0.861 of 2^32, so Random(10) gives 8.
TEST(Generator, RangeDrawTakesTheHighWord) {
  RandSeed = 0;
  std::vector<uint32_t> got;
  for (int i = 0; i < 8; ++i) got.push_back(Random(10));
  EXPECT_EQ(got, (std::vector<uint32_t>{0, 0, 8, 2, 2, 6, 3, 1}));
}

// The weight is the sum of each upper-cased character times its position from 1: "abc" gives 65 *
// 1 + 66 * 2 + 67 * 3 = 398. It is taken from the base, or added when the flag is true, hence 602
// and 1398. Case does not matter but the separator does: a slash for the backslash at position 7
// changes the key by (92 - 47) * 7 = 315.
TEST(KeyFromName, WeighsTheUpperCasedName) {
  struct Case { const char* name; int32_t base; bool positive; int32_t key; };
  const Case cases[] = {
      {"abc", 1000, false, 602},
      {"abc", 1000, true, 1398},
      {"SOUNDS\\X.ZQV", 123456789, false, 123450558},
      {"sounds\\x.zqv", 123456789, false, 123450558},
      {"SOUNDS/X.ZQV", 123456789, false, 123450873},
      {"anything", 0, false, 0},
      {"A", 65, false, 0},  // a weight equal to the base gives the plain key
  };
  for (const auto& c : cases)
    EXPECT_EQ(TEncrypt::KeyFromName(c.name, c.base, c.positive), c.key) << c.name;
}

// "ZZZZ" weighs 90 * (1 + 2 + 3 + 4) = 900, more than the 10 left before either end of the range.
// The key must not wrap silently.
TEST(KeyFromName, OverflowRaises) {
  EXPECT_THROW(TEncrypt::KeyFromName("ZZZZ", INT32_MIN + 10, false), EIntOverflow);
  EXPECT_THROW(TEncrypt::KeyFromName("ZZZZ", INT32_MAX - 10, true), EIntOverflow);
}

TEST(KeyFromName, DataKeyLeavesRealPathsNonZero) {
  // Long real paths stay far from overflow and from key 0 with the build's key base.
  std::string path = "TEXTURES\\";
  // The 200 letters at positions 10 to 209 weigh 90 * 21900 = 1971000, and the folder adds 3714.
  // The key stays positive as long as the build's base is above 1974714.
  for (int i = 0; i < 200; ++i) path += 'Z';
  int32_t key = TEncrypt::KeyFromName(path, RP_DATA_KEY, false);
  EXPECT_GT(key, 0);
}

// On zero bytes the output shows the draws themselves, the same as for seed 1 above. Unscramble
// subtracts where Scramble adds, modulo 256: 0 - 0x08 gives 0xF8.
TEST(CryptStream, PinnedScrambleOfZeroBytes) {
  TMemoryStream s;
  s.Data.assign(8, 0);
  TEncrypt::CryptStream(s, TEncrypt::Scramble, 1, false);
  EXPECT_EQ(s.Data, (Bytes{0x08, 0xDC, 0x33, 0x45, 0xAB, 0x51, 0x29, 0x5F}));
  s.Data.assign(8, 0);
  TEncrypt::CryptStream(s, TEncrypt::Unscramble, 1, false);
  EXPECT_EQ(s.Data, (Bytes{0xF8, 0x24, 0xCD, 0xBB, 0x55, 0xAF, 0xD7, 0xA1}));
}

TEST(CryptStream, PinnedScrambleOfText) {
  TMemoryStream s;
  s.Data = {0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x0D, 0x0A};
  // The key is the one pinned above for "SOUNDS\\X.ZQV". Its first draw is 0x03, so 0x48 becomes
  // 0x4B.
  TEncrypt::CryptStream(s, TEncrypt::Scramble, 123450558, false);
  EXPECT_EQ(s.Data, (Bytes{0x4B, 0x00, 0x99, 0x0A, 0x9C, 0x37, 0x93}));
}

TEST(CryptStream, RoundTripRestoresBytesAndGeneratorState) {
  Bytes plain;
  for (int i = 0; i < 1000; ++i) plain.push_back(static_cast<uint8_t>(i * 7));
  TMemoryStream s;
  s.Data = plain;
  // A position in the middle must not matter: the whole stream is processed, and the position ends
  // at 0.
  s.Position = 17;
  RandSeed = 0xABCDEF01u;
  TEncrypt::CryptStream(s, TEncrypt::Scramble, -123456, false);
  EXPECT_EQ(RandSeed, 0xABCDEF01u);
  EXPECT_EQ(s.Position, 0u);
  EXPECT_NE(s.Data, plain);
  const Bytes scrambled = s.Data;
  // Another state than before the scramble, so the round trip cannot succeed by relying on the
  // caller's seed.
  RandSeed = 42;
  TEncrypt::CryptStream(s, TEncrypt::Unscramble, -123456, false);
  EXPECT_EQ(RandSeed, 42u);
  EXPECT_EQ(s.Data, plain);

  // The output does not depend on the state left by earlier draws.
  s.Data = plain;
  RandSeed = 999;
  TEncrypt::CryptStream(s, TEncrypt::Scramble, -123456, false);
  EXPECT_EQ(s.Data, scrambled);
}

// Key 0 returns before the stream is touched, so the position stays at 2. An unknown direction or
// an empty stream still rewinds it to 0. The data and RandSeed stay as they were in every case.
TEST(CryptStream, NoOpCasesDrawNothing) {
  struct Case { const char* what; Bytes data; uint8_t direction; int32_t key; size_t position_after; };
  const Case cases[] = {
      {"key 0", {1, 2, 3}, TEncrypt::Scramble, 0, 2},
      {"direction 2", {1, 2, 3}, 2, 77, 0},
      {"direction 255", {1, 2, 3}, 255, 77, 0},
      {"empty stream", {}, TEncrypt::Scramble, 77, 0},
  };
  for (const auto& c : cases) {
    TMemoryStream s;
    s.Data = c.data;
    s.Position = 2;
    RandSeed = 5;
    TEncrypt::CryptStream(s, c.direction, c.key, false);
    EXPECT_EQ(s.Data, c.data) << c.what;
    EXPECT_EQ(s.Position, c.position_after) << c.what;
    EXPECT_EQ(RandSeed, 5u) << c.what;
  }
}

// The last argument asks for table mode, which raises an exception. Neither the data nor the
// caller's random state may be altered by the failed call.
TEST(CryptStream, TableModeIsRejectedAndStateKept) {
  TMemoryStream s;
  s.Data = {1, 2, 3};
  RandSeed = 9;
  EXPECT_THROW(TEncrypt::CryptStream(s, TEncrypt::Scramble, 7, true), EInvalidArgument);
  EXPECT_EQ(RandSeed, 9u);
  EXPECT_EQ(s.Data, (Bytes{1, 2, 3}));
}

// CR LF, a lone CR and a lone LF each end a line, and an end of line at the very end adds no empty
// entry. A zero byte ends the text, so the third-last row but one yields just "A"; its explicit
// length 6 keeps the literal from being cut there. Old list entries are replaced.
TEST(LoadStrings, SplitsLinesLikeTheTextLoader) {
  struct Case { std::string text; TStringList lines; };
  const Case cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB\nC", {"A", "B", "C"}},
      {"A\n\nB", {"A", "", "B"}},
      {"\r\n", {""}},
      {"", {}},
      {std::string("A\0B\r\nC", 6), {"A"}},
      {"last line", {"last line"}},
  };
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    dir.Write("Plain.txt", c.text);
    TStringList list{"stale"};
    // Key 0 leaves the bytes plain, and the file written as "Plain.txt" must be found whatever the
    // case of the name.
    TEncrypt::LoadStrings("PLAIN.TXT", TEncrypt::Unscramble, list, 0, false, false);
    EXPECT_EQ(list, c.lines);
  }
}

// The list may be cleared only after the file has opened, so a caller keeps its old content on
// failure.
TEST(LoadStrings, MissingFileRaisesAndKeepsTheList) {
  testing_support::TempDir dir;
  TStringList list{"kept"};
  EXPECT_THROW(TEncrypt::LoadStrings("NOPE.TXT", 1, list, 1234, false, true), EFOpenError);
  EXPECT_EQ(list, TStringList{"kept"});
}

// The last line gets its CR LF too, while an empty list gives an empty file, not a blank line.
TEST(SaveStrings, WritesCrLfAndRoundTripsScrambled) {
  testing_support::TempDir dir;
  TEncrypt::SaveStrings("plain.txt", TEncrypt::Scramble, {"A", "B"}, 0, false, false);
  EXPECT_EQ(dir.Read("plain.txt"), "A\r\nB\r\n");
  TEncrypt::SaveStrings("empty.txt", TEncrypt::Scramble, {}, 0, false, false);
  EXPECT_EQ(dir.Read("empty.txt"), "");

  std::filesystem::create_directories(dir.path() / "Machines");
  // An empty line in the middle and a byte above 127 have to survive the trip.
  const TStringList lines{"1", "", "TEXT WITH \xC4"};
  // The folder on disk is "Machines", so saving must match folders without regard to case and
  // accept backslashes. Loading uses yet another spelling and has to reach the same file.
  TEncrypt::SaveStrings("MACHINES\\A.CFG", TEncrypt::Scramble, lines, 536870917, false, true);
  EXPECT_NE(dir.Read("Machines/A.CFG"), JoinLines(lines));
  TStringList back;
  TEncrypt::LoadStrings("machines\\a.cfg", TEncrypt::Unscramble, back, 536870917, false, true);
  EXPECT_EQ(back, lines);
}

TEST(ListFiles, ListsMatchingPlainFilesOnly) {
  testing_support::TempDir dir;
  // "S2.ZQV/inner" makes S2.ZQV a folder, which must be left out although its name fits the
  // pattern.
  for (const char* f : {"SOUNDS/S0.ZQV", "SOUNDS/s1.zqv", "SOUNDS/X.ZQV", "SOUNDS/.S9.ZQV", "SOUNDS/S2.ZQV/inner"})
    dir.Write(f, "x");
  TStringList list{"stale"};
  // Matching ignores case, but the names come back as spelled on disk and without their folder.
  // The list is cleared first, and a missing folder gives an empty list instead of an exception.
  TEncrypt::ListFiles("Sounds\\S*.ZQV", list);
  EXPECT_EQ(list, (TStringList{"S0.ZQV", "s1.zqv"}));
  TEncrypt::ListFiles("Sounds\\Q*.ZQV", list);
  EXPECT_TRUE(list.empty());
  TEncrypt::ListFiles("Nowhere\\*.*", list);
  EXPECT_TRUE(list.empty());
}

}  // namespace
