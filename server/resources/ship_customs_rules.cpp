/*
 * Holds the declaration workflow as a table of from/action/to steps. A state is known if it is
 * draft or the target of some step. From a given state the only move allowed is that state's one
 * step, for example approved to cleared through clear.
 */
#include "resources/ship_customs_rules.hpp"

#include <array>

namespace corvex::resources::customs {

namespace {

struct Step {
  const char* from;
  const char* action;
  const char* to;
};
constexpr std::array<Step, 3> kSteps{{{"draft", "submit", "submitted"}, {"submitted", "approve", "approved"}, {"approved", "clear", "cleared"}}};

}  // namespace

bool is_declaration_state(const std::string& state) {
  if (state == "draft") return true;
  for (const auto& s : kSteps)
    if (state == s.to) return true;
  return false;
}

std::optional<std::string> declaration_action_to(const std::string& state, const std::string& target) {
  for (const auto& s : kSteps)
    if (state == s.from && target == s.to) return std::string(s.action);
  return std::nullopt;
}

}  // namespace corvex::resources::customs
