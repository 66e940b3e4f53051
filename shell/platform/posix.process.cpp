// Process facts on Linux.
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform.hpp"

namespace corvex::platform {

// Splits /proc/self/cmdline on the NUL that ends each argument, so empty arguments survive as
// empty strings and the trailing NUL adds none; the first entry, the program path, is then
// dropped.
std::vector<std::string> command_line_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

// Gives an empty string when the working directory cannot be read.
std::string current_directory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

}  // namespace corvex::platform
