// Small text helpers shared by the server: encodings, case folding, number rounding.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvex {

std::string to_hex(std::string_view bytes);
std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);
std::string url_encode(std::string_view text);
std::string html_escape(std::string_view text);
// ASCII lower-casing; enterprise and user names compare case-insensitively on ASCII letters only.
std::string ascii_lower(std::string_view text);
// The text as a LIKE pattern matching itself literally (with ESCAPE '\\'): % _ and \ escaped.
std::string escape_like(std::string_view text);
std::string trim(std::string_view text);
bool is_hex(std::string_view text);
// Characters (code points) of UTF-8 text: what a person counts in a length limit.
size_t utf8_length(std::string_view text);
std::vector<std::string> split(std::string_view text, char sep);
double round_money(double value);
// A trimmed text field of a JSON object; "" when the value is not an object, or the field is absent
// or not text.
std::string text_of(const nlohmann::json& obj, const char* key);
// Trims a text field of a JSON object in place; an empty result removes the key.
void trim_json_text(nlohmann::json& doc, const char* key);

}  // namespace corvex
