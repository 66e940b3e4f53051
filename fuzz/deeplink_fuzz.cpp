// Links reach the shell from the command line, a second start and the web view's navigations:
// any text at all. Recognition must never crash and must keep its own promises about what it
// returns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <corvex/deeplink/links.hpp>
#include <corvex/deeplink/pending.hpp>

namespace {

using namespace corvex::deeplink;

void require(bool ok) {
  if (!ok) std::abort();
}

class NullTarget : public DeliveryTarget {
 public:
  // As the bridge serialises an event: bytes that are not UTF-8 are replaced, never thrown on.
  void emit(const std::string&, const nlohmann::json& payload) override {
    (void)payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  }
  void bring_forward() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto url = parse_url(text)) {
    for (char c : url->scheme) require(!(c >= 'A' && c <= 'Z'));
  }

  const std::string decoded = percent_decode(text);
  require(decoded.size() <= text.size());

  for (const auto& [key, value] : parse_form(text)) {
    require(key.size() <= text.size() && value.size() <= text.size());
  }

  if (auto ticket = parse_handoff_ticket(text)) require(is_ticket(*ticket));
  if (auto query = parse_sso_result_query(text)) require(is_own_scheme_link(text));

  // The delivery rule: an SSO result first, else a hand-off, and what is queued is what was found.
  NullTarget target;
  PendingSsoResults sso;
  PendingHandoffTickets handoffs;
  const Delivered got = dispatch_incoming(target, sso, handoffs, text, /*announce=*/true);
  const auto sso_items = sso.take();
  const auto handoff_items = handoffs.take();
  switch (got) {
    case Delivered::SsoResult: require(handoff_items.empty()); break;
    case Delivered::Handoff:
      require(sso_items.empty());
      for (const auto& t : handoff_items) require(is_ticket(t));
      break;
    case Delivered::Ignored: require(sso_items.empty() && handoff_items.empty()); break;
  }
  return 0;
}
