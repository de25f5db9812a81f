/*
 * Scrambles and unscrambles data in memory by adding or subtracting one generator byte per data
 * byte. Loading settles the key, reads the file and runs the pass; saving joins the lines, runs
 * the same pass and writes the result. Both go through CryptStream down to CryptBuffer, which
 * seeds the shared RandSeed with the key, so the two directions cancel only when the keys agree. A
 * key of 0 lets the data through unchanged.
 */
#include "engine/u_Encrypt.h"

#include "platform/files.h"

TEncrypt* Encrypt = nullptr;

namespace {
// Saves the generator state and puts it back on every way out of a pass.
class GeneratorStateGuard {
 public:
  GeneratorStateGuard() : saved_(RandSeed) {}
  ~GeneratorStateGuard() { RandSeed = saved_; }
  GeneratorStateGuard(const GeneratorStateGuard&) = delete;
  GeneratorStateGuard& operator=(const GeneratorStateGuard&) = delete;

 private:
  uint32_t saved_;
};

void RejectTableMode(bool TableMode) {
  if (TableMode) throw EInvalidArgument("The scrambler's table mode is not supported");
}

int32_t FileKey(const std::string& FileName, int32_t Key, bool KeyFromName) {
  return KeyFromName ? TEncrypt::KeyFromName(FileName, Key, false) : Key;
}
}  // namespace

int32_t TEncrypt::KeyFromName(const std::string& Name, int32_t Base, bool Positive) {
  // Base 0 stays 0 whatever the name, so a caller that asks for no scrambling still gets none when
  // the key is taken from the name.
  if (Base == 0) return 0;
  const std::string upper = UpperCaseAscii(Name);
  int32_t weight = 0;
  for (size_t i = 0; i < upper.size(); ++i) {
    int32_t position = CheckedAdd(static_cast<int32_t>(i), 1);
    // For "ab" the weight is 1 x 65 + 2 x 66 = 197, so Base 1000 gives 803, or 1197 when Positive.
    weight = CheckedAdd(weight, CheckedMul(position, static_cast<uint8_t>(upper[i])));
  }
  return Positive ? CheckedAdd(Base, weight) : CheckedSub(Base, weight);
}

void TEncrypt::CryptBuffer(uint8_t* Data, size_t Size, uint8_t Direction, int32_t Key, bool TableMode) {
  if (Key == 0) return;
  RejectTableMode(TableMode);
  // An unknown direction leaves the data and the generator alone.
  if (Direction > Unscramble) return;
  GeneratorStateGuard guard;
  RandSeed = static_cast<uint32_t>(Key);
  if (Direction == Scramble) {
    // Sums wrap at 256: 250 plus a drawn 10 is stored as 4, and 4 minus the same 10 gives 250
    // back. One draw per byte, in order, keeps both directions in step.
    for (size_t i = 0; i < Size; ++i) Data[i] = static_cast<uint8_t>(Data[i] + Random(256));
  } else {
    for (size_t i = 0; i < Size; ++i) Data[i] = static_cast<uint8_t>(Data[i] - Random(256));
  }
}

void TEncrypt::DoCrypt(TMemoryStream& Stream, uint8_t Direction, int32_t Key, bool TableMode) {
  RejectTableMode(TableMode);
  Stream.Position = 0;
  CryptBuffer(Stream.Memory(), Stream.Size(), Direction, Key, TableMode);
  Stream.Position = 0;
}

void TEncrypt::CryptStream(TMemoryStream& Stream, uint8_t Direction, int32_t Key, bool TableMode) {
  if (Key == 0) return;
  DoCrypt(Stream, Direction, Key, TableMode);
}

TMemoryStream TEncrypt::LoadFile(const std::string& FileName, uint8_t Direction, int32_t Key, bool TableMode,
                                 bool KeyFromName) {
  // The key covers the name exactly as passed, folder part included, so apart from ASCII case a
  // file must be loaded under the spelling it was saved with.
  Key = FileKey(FileName, Key, KeyFromName);
  TMemoryStream stream;
  stream.Data = ReadWholeFile(FileName);
  CryptStream(stream, Direction, Key, TableMode);
  stream.Position = 0;
  return stream;
}

void TEncrypt::LoadStrings(const std::string& FileName, uint8_t Direction, TStringList& List, int32_t Key,
                           bool TableMode, bool KeyFromName) {
  TMemoryStream stream = LoadFile(FileName, Direction, Key, TableMode, KeyFromName);
  std::string_view text(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
  List = SplitLines(text);
}

void TEncrypt::SaveStrings(const std::string& FileName, uint8_t Direction, const TStringList& List, int32_t Key,
                           bool TableMode, bool KeyFromName) {
  Key = FileKey(FileName, Key, KeyFromName);
  TMemoryStream stream;
  std::string text = JoinLines(List);
  stream.Data.assign(text.begin(), text.end());
  CryptStream(stream, Direction, Key, TableMode);
  WriteWholeFile(FileName, stream.Memory(), stream.Size());
}

void TEncrypt::ListFiles(const std::string& Mask, TStringList& List) { List = FindFiles(Mask); }
