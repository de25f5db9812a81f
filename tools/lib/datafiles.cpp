/*
 * Maps a game path to a file below a root folder and scrambles or unscrambles the bytes on the
 * way. Lines are joined to bytes, scrambled with a key and written; reading runs the same steps
 * backwards. The one game_path string gives both the location and the key, so a reader has to pass
 * it with the key base used for writing.
 */
#include "tools/lib/datafiles.h"

#include <fstream>

#include "engine/u_Encrypt.h"
#include "platform/files.h"

namespace tools {

std::filesystem::path HostPath(const std::filesystem::path& root, const std::string& game_path) {
  auto parts = SplitGamePath(game_path);
  // A path that SplitGamePath rejects stops here, before WriteScrambled has created a folder or
  // file.
  if (!parts) throw EInvalidArgument("refused data path \"" + game_path + "\"");
  std::filesystem::path p = root;
  for (const auto& part : *parts) p /= part;
  return p;
}

std::vector<uint8_t> ReadHostFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + file.string() + "\"");
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteHostFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One test covers both a failed open and a failed write, since the stream keeps its error state.
  if (!out) throw EFCreateError("Cannot create file \"" + file.string() + "\"");
}

void WriteScrambled(const std::filesystem::path& root, const std::string& game_path,
                    const std::vector<uint8_t>& plain, int32_t key_base) {
  // CryptBuffer works in place, so the caller's bytes are copied first.
  std::vector<uint8_t> bytes = plain;
  int32_t key = TEncrypt::KeyFromName(game_path, key_base, false);
  TEncrypt::CryptBuffer(bytes.data(), bytes.size(), TEncrypt::Scramble, key, false);
  WriteHostFile(HostPath(root, game_path), bytes);
}

void WriteScrambledLines(const std::filesystem::path& root, const std::string& game_path,
                         const TStringList& lines, int32_t key_base) {
  std::string text = JoinLines(lines);
  WriteScrambled(root, game_path, std::vector<uint8_t>(text.begin(), text.end()), key_base);
}

std::vector<uint8_t> ReadUnscrambled(const std::filesystem::path& root, const std::string& game_path,
                                     int32_t key_base) {
  std::vector<uint8_t> bytes = ReadHostFile(HostPath(root, game_path));
  int32_t key = TEncrypt::KeyFromName(game_path, key_base, false);
  TEncrypt::CryptBuffer(bytes.data(), bytes.size(), TEncrypt::Unscramble, key, false);
  return bytes;
}

}  // namespace tools
