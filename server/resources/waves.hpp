// The rules of wave picking, apart from the routes so that tests can table them.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace corvex::resources::waves {

// The wave's status after `command` ("start" or "advance") from `status`, or "" when the command
// is not allowed there. Whether the items are ready for an advance is `laggards`' question.
std::string next_status(const std::string& status, const std::string& command);
// The item's status after `action` (pick, sort, verify, weigh) while the wave is in `stage`, or ""
// when the action is not the item's next step or not a step of that stage.
std::string item_step(const std::string& stage, const std::string& item_status, const std::string& action);
// How many items have not yet done the step of `stage` (what an advance out of it waits for).
int laggards(const std::string& stage, const nlohmann::json& items);
// The counters of the wave (totalItems, pickedItems, …) as sums over its items.
void refresh_counters(nlohmann::json& wave);
// The stage in which an item step is done ("" for no step), its Chinese name and the item
// quantity it sets.
std::string stage_of_step(const std::string& action);
std::string step_of_stage(const std::string& stage);
std::string step_label(const std::string& action);
std::string quantity_of_step(const std::string& action);
// Chinese label of an item status (the value itself when unknown).
std::string item_label(const std::string& status);
// Chinese label of a wave status (the value itself when unknown).
std::string stage_label(const std::string& status);

}  // namespace corvex::resources::waves
