// The rules of assembly orders, apart from the routes so that tests can table them: the states an
// action leads to and what a handled quantity consumes or returns.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace corvex::resources::assembly {

// 1 待组装, 2 组装中, 3 已完成, 4 部分完成 (stopped after some was handled), 5 已取消.
enum State : int { kPending = 1, kRunning = 2, kDone = 3, kPartial = 4, kCancelled = 5 };
std::string state_name(int state);

// The outcome of an action: the new state, or a refusal (status and message).
struct Step {
  int state = 0;
  int refusal = 0;  // 0: allowed
  std::string message;
};
// `handled` and `amount` as they are before the action; `value` the new quantity (change) or the
// quantity of this record (record).
Step record_step(int state, int64_t amount, int64_t handled, int64_t value);
Step change_step(const std::string& ftype, int state, int64_t handled, int64_t value);
Step stop_step(int state, int64_t handled);
Step reset_step(int state, int64_t handled);
Step cancel_step(int state, int64_t handled);

// A component consumed by `handled` assemblies of a line (quantity per unit, waste in percent):
// ⌈handled × quantity × (100 + waste) ÷ 100⌉, in exact decimal arithmetic (the figures are read to
// six decimals), so each record takes the difference between two cumulative figures.
int64_t consumed(int64_t handled, double quantity, double waste_pct);
// A component returned by `handled` disassemblies: ⌊handled × quantity⌋; waste is not returned.
int64_t returned(int64_t handled, double quantity);

}  // namespace corvex::resources::assembly
