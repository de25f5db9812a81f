// The data-file layer. The game names files relative to its working folder
// (DATAS) with backslashes and in any letter case ("Machines\X.txt"); every
// access goes through the resolver below, which matches each component
// case-insensitively on disk and refuses absolute paths and "..".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl.h"

// The working folder the game's relative paths start from (the process's current folder by default).
void SetCurrentDir(const std::filesystem::path& folder);
std::filesystem::path GetCurrentDir();
// The folder the running program lies in.
std::filesystem::path ProgramFolder();

// Splits a game path into its components; nullopt for an absolute path, a
// drive letter, an empty component or "..". "." components are dropped.
std::optional<std::vector<std::string>> SplitGamePath(std::string_view game_path);

// The existing file or folder a game path names, matched case-insensitively;
// nullopt when it does not exist or the path is refused.
std::optional<std::filesystem::path> ResolveExisting(std::string_view game_path);
// The on-disk path for writing a file: existing folders and files are matched
// case-insensitively, missing parts keep the given spelling. Raises
// EFCreateError for a refused path or a missing folder.
std::filesystem::path ResolveForWrite(std::string_view game_path);

bool FileExists(std::string_view game_path);
bool DirectoryExists(std::string_view game_path);

// Reads a whole file; raises EFOpenError when it cannot be opened or read.
std::vector<uint8_t> ReadWholeFile(std::string_view game_path);
// Writes a whole file through a temporary file renamed over the target, so the
// old file survives any failure; raises EFCreateError.
void WriteWholeFile(std::string_view game_path, const void* data, size_t size);
void DeleteGameFile(std::string_view game_path);

// Wildcard match ('*', '?'), case-insensitive; "*.*" matches every name.
bool MatchesMask(std::string_view name, std::string_view mask);
// Bare names of the plain files (not folders, not starting with '.') in the
// folder of Mask that match its last component, sorted by name.
TStringList FindFiles(std::string_view mask);

// ---- Time ----
uint32_t GetTickCount();          // milliseconds since the program started, wraps at 2^32
void SleepMs(uint32_t ms);
std::string ShortDateString();    // today's date in the system's short date format
