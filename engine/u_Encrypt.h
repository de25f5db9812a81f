// The data-file scrambler. Each byte of a file gets one pseudo-random byte added
// (scramble) or subtracted (unscramble); the bytes come from the process-wide
// generator seeded with a per-file key, whose previous state is restored after
// every pass. This is obfuscation of the data files, not protection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl.h"

class TEncrypt {
 public:
  static constexpr uint8_t Scramble = 0;
  static constexpr uint8_t Unscramble = 1;

  // Base - weight(Name) (Base + weight when Positive); 0 for Base 0. The name is
  // upper-cased in ASCII only; the weight is the sum of (1-based position x byte).
  // Raises EIntOverflow on 32-bit overflow.
  static int32_t KeyFromName(const std::string& Name, int32_t Base, bool Positive);
  // The in-place pass over the whole stream; Key 0 leaves stream and position untouched.
  static void CryptStream(TMemoryStream& Stream, uint8_t Direction, int32_t Key, bool TableMode);
  // The same pass over a plain buffer (no stream position involved).
  static void CryptBuffer(uint8_t* Data, size_t Size, uint8_t Direction, int32_t Key, bool TableMode);
  // Reads a (scrambled) text file into List; raises EFOpenError and leaves List as it was.
  static void LoadStrings(const std::string& FileName, uint8_t Direction, TStringList& List, int32_t Key,
                          bool TableMode, bool KeyFromName);
  // Writes List (each line + CR LF) as a (scrambled) text file; the old file survives a failure.
  static void SaveStrings(const std::string& FileName, uint8_t Direction, const TStringList& List,
                          int32_t Key, bool TableMode, bool KeyFromName);
  // Bare names of the plain files matching Mask (no folders, no names starting with '.').
  static void ListFiles(const std::string& Mask, TStringList& List);

  // Reads a whole data file and unscrambles it in memory with the key derived
  // from its name, as every loader of the engine does. Raises EFOpenError.
  static TMemoryStream LoadFile(const std::string& FileName, uint8_t Direction, int32_t Key, bool TableMode,
                                bool KeyFromName);

 private:
  static void DoCrypt(TMemoryStream& Stream, uint8_t Direction, int32_t Key, bool TableMode);
};

// The program's one scrambler object.
extern TEncrypt* Encrypt;
