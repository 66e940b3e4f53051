// The command bridge between the page and the shell: the page's script, the message format, and
// the command table. Pure apart from the Services it is given, so that it can be tested alone.
//
// Page side (injected at document start, top frame only):
//   window.__CORVEX__.invoke(name, args) -> Promise (resolves the value, rejects with a string)
//   window.__CORVEX__.listen(name, handler) -> unlisten;  handler({event, payload})
// Wire format page -> shell: JSON text {"id": <integer>, "cmd": <text>, "args": <any>, "token": <text>}
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvex/deeplink/pending.hpp"
#include "corvex/session/result.hpp"

namespace corvex::supply {

inline constexpr const char* kMessageHandler = "corvex";
inline constexpr const char* kDeepLinkNewUrlEvent = "deep-link://new-url";
// A file the page handed to the user was saved (or not): {ok, fileName, folder, path, error}.
inline constexpr const char* kDownloadFinishedEvent = "download://finished";

struct BridgeCall {
  std::int64_t id = 0;
  std::string cmd;
  nlohmann::json args;
};

// A message the bridge refuses. With an id the refusal settles that call; without one it can
// only be reported to the page's console.
struct BridgeRefusal {
  std::optional<std::int64_t> id;
  std::string message;
};

// Checks the wire format and the per-process token that only the top frame's script knows.
Result<BridgeCall, BridgeRefusal> parse_bridge_message(std::string_view text, std::string_view token);

// What a command answers: a JSON value, or an error text. Ordered, so that objects reach the page
// with their keys in the order the session commands publish them.
struct CommandReply {
  bool ok = false;
  nlohmann::ordered_json value;
  std::string error;
};

// The effects the commands need from the running application.
class Services {
 public:
  virtual ~Services() = default;
  virtual std::vector<std::string> launch_links() = 0;
  virtual void bring_forward() = 0;
  virtual Result<void> open_external(const std::string& url) = 0;
  // Shows the download directory in the file manager (and nothing else).
  virtual Result<void> open_download_folder() = 0;
  // Only present while a shell test or benchmark asked for reports.
  virtual bool test_reports_enabled() { return false; }
  virtual void test_report(const nlohmann::json&) {}
};

// The shell's own commands in front of the session commands; every other name is answered by
// the session library ("unknown command: <name>").
CommandReply handle_command(const BridgeCall& call, Services& services, deeplink::PendingSsoResults& sso,
                            deeplink::PendingHandoffTickets& handoffs);

// The payload of kDownloadFinishedEvent for a file saved at `path` (ok) or not saved because of `error`.
nlohmann::json download_event(bool ok, const std::string& path, const std::string& error);

// Links the shell hands to the default handler; everything else is refused.
bool is_openable_external_url(std::string_view url);

// Scripts evaluated in the page.
std::string bootstrap_script(std::string_view token);
std::string settle_script(std::int64_t id, const CommandReply& reply);
std::string emit_script(std::string_view event, const nlohmann::json& payload);
std::string refusal_script(const std::string& message);

// Whether `page_uri` belongs to `origin` ("corvex://app", "http://localhost:5108").
bool uri_has_origin(std::string_view page_uri, std::string_view origin);

// The front end to load: the embedded page, or with CORVEX_SUPPLY_DEV=1 the development server
// at http://localhost:5108/, or with CORVEX_SUPPLY_DEV_URL an http URL on this machine.
Result<std::string> front_end_url(const char* dev_flag, const char* dev_url);
// "scheme://host[:port]" of an absolute URL.
std::string origin_of(std::string_view url);

}  // namespace corvex::supply
