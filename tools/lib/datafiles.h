// Writing and reading scrambled data files under a DATAS folder, keyed by the
// DATAS-relative path exactly as the game passes it ("MACHINES\X.CFG").
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl.h"

namespace tools {

constexpr int32_t kDefaultDataKey = RP_DATA_KEY;
constexpr int32_t kDefaultSurveyKey = RP_SURVEY_KEY;

// The on-disk file of a game path below root (backslashes become folders).
std::filesystem::path HostPath(const std::filesystem::path& root, const std::string& game_path);

// Scrambles bytes with the key derived from game_path and writes them below
// root, creating folders as needed.
void WriteScrambled(const std::filesystem::path& root, const std::string& game_path,
                    const std::vector<uint8_t>& plain, int32_t key_base);
void WriteScrambledLines(const std::filesystem::path& root, const std::string& game_path,
                         const TStringList& lines, int32_t key_base);
std::vector<uint8_t> ReadUnscrambled(const std::filesystem::path& root, const std::string& game_path,
                                     int32_t key_base);

std::vector<uint8_t> ReadHostFile(const std::filesystem::path& file);
void WriteHostFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

}  // namespace tools
