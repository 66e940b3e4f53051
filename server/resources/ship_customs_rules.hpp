// Customs declaration states: draft → submitted → approved → cleared, one step at a time.
#pragma once
#include <optional>
#include <string>

namespace corvex::resources::customs {

bool is_declaration_state(const std::string& state);
// The action that moves a declaration from `state` to `target` (only the next state), if any.
std::optional<std::string> declaration_action_to(const std::string& state, const std::string& target);

}  // namespace corvex::resources::customs
