#include "script/symbol_names.h"

#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "storage/loader.h"

namespace zv {
namespace {

std::mutex g_lock;
std::optional<std::map<int64_t, std::string>> g_names;

// Through the resource loader, so that the file is found where the compiled files are (loose or
// in a pack); a missing file is no report.
std::map<int64_t, std::string> read_names() {
  std::map<int64_t, std::string> names;
  std::vector<uint8_t> bytes;
  if (!read_resource("zvbin\\zvsym.txt", bytes)) return names;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string kind, name;
  long long number = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    if (words >> kind >> number >> name && kind == "var") names[number] = name;
  }
  return names;
}

}  // namespace

const std::map<int64_t, std::string>& symbol_variable_names() {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_names) g_names = read_names();
  return *g_names;
}

std::string variable_display_name(int64_t number) {
  const auto& names = symbol_variable_names();
  auto it = names.find(number);
  std::string n = std::to_string(number);
  if (it == names.end()) return n;
  std::string s = it->second;
  ((s += " (") += n) += ')';
  return s;
}

void reset_symbol_names() {
  std::lock_guard<std::mutex> g(g_lock);
  g_names.reset();
}

}  // namespace zv
