/*
 * Maps the game's relative, case-blind paths onto a case-sensitive disk, and reads, writes,
 * deletes and lists files through that mapping. A path is first split and checked by
 * SplitGamePath, then walked one component at a time from the current folder, with FindEntry
 * supplying the spelling found on disk. Lookups answer a refused path as they do a missing file,
 * while reading and writing raise exceptions. The working folder is one global without a lock. The
 * tick counter and the date string at the end are independent of the paths.
 */
#include "platform/files.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {
// Empty until SetCurrentDir is called; GetCurrentDir then follows the process's own folder.
fs::path g_current_dir;

// ASCII only and independent of the locale: the bytes of accented letters are compared as they
// are, so those must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// The entry of folder whose name equals component, exact spelling first.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& component) {
  std::error_code ec;
  fs::path exact = folder / component;
  // Looks at the entry itself without following a link, so a link counts as found even if its
  // target is missing. The exact name wins where two entries differ only in case, and saves a scan
  // of the folder.
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  // A folder that cannot be read sets ec and ends the loop, which gives nullopt like a missing
  // name.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (EqualNoCase(name, component)) return it->path();
  }
  return std::nullopt;
}

// Greedy match that remembers only the latest '*'. On a mismatch it returns there and lets the
// star take one more character. For "aab" and "*ab", the star first takes nothing and fails at the
// second a, then takes one a and "ab" matches.
bool MatchFrom(std::string_view name, std::string_view mask) {
  size_t n = 0, m = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      mark = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}
}  // namespace

void SetCurrentDir(const fs::path& folder) {
  // Made absolute now, so a later change of the process's folder does not move it.
  g_current_dir = fs::absolute(folder);
}

fs::path GetCurrentDir() {
  if (g_current_dir.empty()) return fs::current_path();
  return g_current_dir;
}

fs::path ProgramFolder() {
  std::error_code ec;
  // On Linux this link names the running executable; if it cannot be read, the current folder is
  // used.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

std::optional<std::vector<std::string>> SplitGamePath(std::string_view game_path) {
  if (game_path.empty() || game_path[0] == '\\' || game_path[0] == '/') return std::nullopt;
  if (game_path.size() >= 2 && game_path[1] == ':') return std::nullopt;
  std::vector<std::string> parts;
  std::string current;
  // Ends one component. An empty one is refused, so doubled and trailing separators fail; "a\.\b"
  // gives a and b.
  auto flush = [&]() -> bool {
    if (current.empty() || current == "..") return false;
    if (current != ".") parts.push_back(current);
    current.clear();
    return true;
  };
  for (char c : game_path) {
    if (c == '\\' || c == '/') {
      if (!flush()) return std::nullopt;
    } else if (c == '\0') {
      // System calls end a name at a zero byte, so the file opened would differ from the path
      // checked here.
      return std::nullopt;
    } else {
      current += c;
    }
  }
  // The last component has no separator after it and is flushed here. A path of only "." leaves no
  // parts and is refused.
  if (!flush() || parts.empty()) return std::nullopt;
  return parts;
}

std::optional<fs::path> ResolveExisting(std::string_view game_path) {
  auto parts = SplitGamePath(game_path);
  if (!parts) return std::nullopt;
  fs::path at = GetCurrentDir();
  for (const auto& part : *parts) {
    auto found = FindEntry(at, part);
    if (!found) return std::nullopt;
    // Continues from the spelling on disk, so the next component is looked up in the real folder.
    at = *found;
  }
  return at;
}

fs::path ResolveForWrite(std::string_view game_path) {
  auto parts = SplitGamePath(game_path);
  if (!parts) throw EFCreateError("Cannot create file \"" + std::string(game_path) + "\": path refused");
  fs::path at = GetCurrentDir();
  for (size_t i = 0; i < parts->size(); ++i) {
    auto found = FindEntry(at, (*parts)[i]);
    if (found) {
      // An existing file keeps its spelling: writing "SAVE.DAT" over "save.dat" replaces that file
      // and does not add a second one.
      at = *found;
    } else if (i + 1 == parts->size()) {
      at /= (*parts)[i];
    } else {
      throw EFCreateError("Cannot create file \"" + std::string(game_path) + "\": folder missing");
    }
  }
  return at;
}

bool FileExists(std::string_view game_path) {
  auto p = ResolveExisting(game_path);
  std::error_code ec;
  // Follows links, so a link without a target is found by the resolver but is no file here.
  return p && fs::is_regular_file(*p, ec);
}

bool DirectoryExists(std::string_view game_path) {
  auto p = ResolveExisting(game_path);
  std::error_code ec;
  return p && fs::is_directory(*p, ec);
}

std::vector<uint8_t> ReadWholeFile(std::string_view game_path) {
  auto fail = [&]() { return EFOpenError("Cannot open file \"" + std::string(game_path) + "\""); };
  auto p = ResolveExisting(game_path);
  std::error_code ec;
  // Folders are refused here because Linux can open one for reading.
  if (!p || !fs::is_regular_file(*p, ec)) throw fail();
  std::ifstream in(*p, std::ios::binary);
  if (!in) throw fail();
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw fail();
  return data;
}

void WriteWholeFile(std::string_view game_path, const void* data, size_t size) {
  fs::path target = ResolveForWrite(game_path);
  fs::path temp = target;
  // The temporary file lies beside the target, as a rename only works within one file system. The
  // process id keeps two running programs apart.
  temp += ".tmp" + std::to_string(::getpid());
  auto fail = [&](const char* why) {
    // A separate error code, so a failed clean-up does not hide the reason being reported.
    std::error_code ec;
    fs::remove(temp, ec);
    return EFCreateError("Cannot create file \"" + std::string(game_path) + "\": " + why);
  };
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) throw fail("open failed");
  // With size 0, data is not touched and may be null.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // Each call stands left of the &&, so it runs even after an earlier failure and the file is
  // always closed. fsync comes before the rename so that the new name does not reach the disk
  // ahead of the contents.
  ok = (std::fflush(f) == 0) && ok;
  ok = (::fsync(::fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) throw fail("write failed");
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) throw fail("rename failed");
}

void DeleteGameFile(std::string_view game_path) {
  auto p = ResolveExisting(game_path);
  std::error_code ec;
  // A missing file, a refused path and a failed removal are all passed over silently.
  if (p) fs::remove(*p, ec);
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  // Needed for "*.*": the matcher would demand a dot and leave out a name such as "README".
  if (mask == "*.*" || mask == "*") return true;
  return MatchFrom(name, mask);
}

TStringList FindFiles(std::string_view mask) {
  TStringList names;
  std::string_view folder_part, name_mask = mask;
  // "Machines\*.txt" splits into the folder "Machines" and the mask "*.txt"; wildcards work only
  // in the last component.
  size_t slash = mask.find_last_of("\\/");
  if (slash != std::string_view::npos) {
    folder_part = mask.substr(0, slash);
    name_mask = mask.substr(slash + 1);
  }
  std::optional<fs::path> folder = folder_part.empty() ? std::optional<fs::path>(GetCurrentDir())
                                                       : ResolveExisting(folder_part);
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return names;
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Kept apart from ec, which controls the loop: one entry that cannot be examined must not end
    // the listing.
    std::error_code sec;
    if (name.empty() || name[0] == '.' || it->is_directory(sec)) continue;
    if (MatchesMask(name, name_mask)) names.push_back(name);
  }
  // Folder iteration has no defined order, so sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

uint32_t GetTickCount() {
  // Counted from the program's start, so the 32-bit count wraps only after
  // weeks of continuous running rather than of machine uptime. It begins at one
  // hour, like a system that has been up a while, so early counts minus a
  // delay stay positive.
  using namespace std::chrono;
  constexpr uint32_t kStartMs = 3600000;
  // Set by the first call, which therefore returns about 3600000; a call 250 ms later gives about
  // 3600250. The steady clock ignores changes to the system time.
  static const steady_clock::time_point start = steady_clock::now();
  return kStartMs + static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string ShortDateString() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  // The user's locale decides the short date form, as the system's setting would.
  std::setlocale(LC_TIME, "");
  // n is 0 if the text does not fit, which gives an empty string.
  size_t n = std::strftime(buffer, sizeof buffer, "%x", &local);
  // The locale belongs to the whole process, so it is set back for other time formatting.
  std::setlocale(LC_TIME, "C");
  return std::string(buffer, n);
}
