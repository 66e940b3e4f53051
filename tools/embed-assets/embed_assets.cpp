// embed-assets: turns the built page into a C++ asset table (brotli-compressed bytes, MIME types).
//
//   embed-assets --out <file.cpp> --source <dir> [--source <dir>...]
//
// The first source directory that holds an index.html is embedded. The output starts with a digest
// of the inputs; when that digest is unchanged the file is left untouched, so running this on every
// build costs no recompilation.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDigestPrefix = "// corvex-assets-digest: ";
constexpr int kFormatVersion = 1;

struct Input {
  std::string path;  // "/index.html"
  std::string bytes;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string mime_of(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".map", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
  };
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, m] : kTypes) {
    if (ext == e) return m;
  }
  return "application/octet-stream";
}

// FNV-1a over paths and contents: enough to notice any change of the inputs.
std::uint64_t digest(const std::vector<Input>& inputs) {
  std::uint64_t h = 1469598103934665603ULL;
  auto mix = [&h](const std::string& s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 1099511628211ULL;
    }
    h ^= 0xff;
    h *= 1099511628211ULL;
  };
  mix(std::to_string(kFormatVersion));
  for (const auto& in : inputs) {
    mix(in.path);
    mix(in.bytes);
  }
  return h;
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string cpp_string_literal(const std::string& bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 4 + bytes.size() / 16 * 4 + 8);
  out += "\"";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 32 == 0) out += "\"\n    \"";
    const auto c = static_cast<unsigned char>(bytes[i]);
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  out += "\"";
  return out;
}

std::string escape_text(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::vector<Input> collect(const fs::path& root) {
  std::vector<Input> inputs;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::string rel = "/" + fs::relative(it->path(), root).generic_string();
    inputs.push_back({rel, read_file(it->path())});
  }
  std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.path < b.path; });
  return inputs;
}

std::string existing_digest_line(const fs::path& out) {
  std::ifstream in(out);
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

int run(int argc, char** argv) {
  fs::path out;
  std::vector<fs::path> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--source" && i + 1 < argc) {
      sources.emplace_back(argv[++i]);
    } else {
      std::cerr << "usage: embed-assets --out <file.cpp> --source <dir> [--source <dir>...]\n";
      return 2;
    }
  }
  if (out.empty() || sources.empty()) {
    std::cerr << "embed-assets: --out and at least one --source are required\n";
    return 2;
  }
  const auto chosen = std::find_if(sources.begin(), sources.end(),
                                   [](const fs::path& d) { return fs::is_regular_file(d / "index.html"); });
  if (chosen == sources.end()) {
    std::cerr << "embed-assets: no source directory holds an index.html\n";
    return 1;
  }
  const std::vector<Input> inputs = collect(*chosen);
  char digest_text[32];
  std::snprintf(digest_text, sizeof digest_text, "%016llx", static_cast<unsigned long long>(digest(inputs)));
  const std::string digest_line = std::string(kDigestPrefix) + digest_text + " " + chosen->string();
  if (existing_digest_line(out) == digest_line) return 0;

  std::ostringstream code;
  code << digest_line << "\n"
       << "// Generated by tools/embed-assets; do not edit.\n"
       << "#include \"corvex/assets/table.hpp\"\n\n"
       << "namespace corvex::assets {\nnamespace {\n\n";
  std::size_t raw_total = 0, packed_total = 0;
  std::vector<std::size_t> packed_sizes;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string packed = compress(inputs[i].bytes);
    raw_total += inputs[i].bytes.size();
    packed_total += packed.size();
    packed_sizes.push_back(packed.size());
    code << "// " << inputs[i].path << "\n"
         << "const char kData" << i << "[] =\n    " << cpp_string_literal(packed) << ";\n\n";
  }
  code << "const Asset kEntries[] = {\n";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    code << "    {\"" << escape_text(inputs[i].path) << "\", \"" << mime_of(inputs[i].path)
         << "\", reinterpret_cast<const unsigned char*>(kData" << i << "), " << packed_sizes[i] << ", "
         << inputs[i].bytes.size() << "},\n";
  }
  code << "};\n\nconst Table kTable{kEntries, " << inputs.size() << "};\n\n}  // namespace\n\n"
       << "const Table& table() { return kTable; }\n\n}  // namespace corvex::assets\n";

  fs::create_directories(out.parent_path());
  const fs::path tmp = out.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << code.str();
    if (!f.flush()) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, out);
  std::cerr << "embed-assets: " << inputs.size() << " files from " << chosen->string() << ", " << raw_total
            << " bytes -> " << packed_total << " bytes brotli\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "embed-assets: " << e.what() << "\n";
    return 1;
  }
}
