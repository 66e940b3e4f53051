/*
 * Turns page messages into command replies and replies into page scripts. parse_bridge_message
 * checks the shape and token of a posted message, handle_command answers the shell's own commands
 * and passes every other name to session::ipc::dispatch, and settle_script returns the reply to
 * the page by call id. emit_script and refusal_script reach the page's listeners and console
 * through the global object that bootstrap_script installs; each generated script starts with a
 * window.__CORVEX__&& guard, so it does nothing in a page where that object is missing.
 * front_end_url and origin_of choose the page to load and the origin that callers compare page
 * URIs against.
 */
#include "corvex/supply/bridge.hpp"

#include <limits>

#include "corvex/deeplink/links.hpp"
#include "corvex/session/ipc.hpp"
#include "corvex/supply/identity.hpp"

namespace corvex::supply {
namespace {

// Special only while services report test reports enabled; otherwise the name falls through to the
// session commands like any unknown name.
constexpr std::string_view kTestReportCommand = "shell_test_report";

// JSON is a valid script literal; escaping everything outside ASCII also keeps U+2028/U+2029 and
// any stray bytes from reaching the script parser raw.
template <class Json>
std::string script_literal(const Json& value) {
  // Compact output (indent -1) with ensure_ascii on; invalid UTF-8 is replaced instead of
  // throwing, so a reply containing bad bytes still settles its call.
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

CommandReply ok(nlohmann::ordered_json value) { return CommandReply{true, std::move(value), {}}; }
// The value is null on failure; settle_script reads only the error when ok is false.
CommandReply fail(std::string error) { return CommandReply{false, nullptr, std::move(error)}; }

// Parameterless commands accept null (the page sends null for undefined args) or any object, whose
// members are ignored; arrays, strings and numbers are refused.
bool args_are_object_or_absent(const nlohmann::json& args) { return args.is_null() || args.is_object(); }

CommandReply no_args_expected(const BridgeCall& call) {
  return fail("invalid arguments for " + call.cmd + ": expected no arguments or an object");
}

}  // namespace

Result<BridgeCall, BridgeRefusal> parse_bridge_message(std::string_view text, std::string_view token) {
  // The false argument turns off exceptions: malformed text yields a discarded value instead of
  // throwing.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return Err{BridgeRefusal{std::nullopt, "invalid bridge message: not JSON text"}};
  if (!j.is_object()) return Err{BridgeRefusal{std::nullopt, "invalid bridge message: not an object"}};
  // The token is checked before the id is read, so a message without the right token never carries
  // an id and cannot settle a pending promise; it is only reported to the console.
  if (!j.contains("token") || !j["token"].is_string() || j["token"].get<std::string>() != token) {
    return Err{BridgeRefusal{std::nullopt, "invalid bridge message: not from the application page"}};
  }
  const auto id = j.find("id");
  if (id == j.end() || !id->is_number_integer()) {
    return Err{BridgeRefusal{std::nullopt, "invalid bridge message: missing integer id"}};
  }
  BridgeCall call;
  call.id = id->get<std::int64_t>();
  const auto cmd = j.find("cmd");
  // This is the only refusal that carries an id, so a missing or empty command name rejects the
  // page's promise instead of leaving it pending.
  if (cmd == j.end() || !cmd->is_string() || cmd->get<std::string>().empty()) {
    return Err{BridgeRefusal{call.id, "invalid bridge message: missing command name"}};
  }
  call.cmd = cmd->get<std::string>();
  // Absent args leave call.args null, the same value the page sends for undefined.
  if (const auto args = j.find("args"); args != j.end()) call.args = *args;
  return call;
}

// http and https links need a non-empty host. mailto and tel links are accepted with anything
// after the scheme. Every other scheme, and any text parse_url rejects, is refused.
bool is_openable_external_url(std::string_view url) {
  const auto parts = deeplink::parse_url(url);
  if (!parts) return false;
  if (parts->scheme == "http" || parts->scheme == "https") return parts->host.has_value() && !parts->host->empty();
  return parts->scheme == "mailto" || parts->scheme == "tel";
}

// For example, "/home/u/Downloads/a.pdf" gives fileName "a.pdf" and folder "/home/u/Downloads",
// "/a.pdf" keeps "/" as its folder, and "a.pdf" gives an empty folder. On failure with no text,
// error becomes "the download failed".
nlohmann::json download_event(bool ok, const std::string& path, const std::string& error) {
  const auto slash = path.rfind('/');
  nlohmann::json event = {{"ok", ok}, {"path", path}};
  event["fileName"] = slash == std::string::npos ? path : path.substr(slash + 1);
  event["folder"] = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  event["error"] = ok ? std::string() : (error.empty() ? std::string("the download failed") : error);
  return event;
}

// The shell's names are matched first, so a session command with the same name is never reached.
// Each parameterless command rejects bad args before it acts.
CommandReply handle_command(const BridgeCall& call, Services& services, deeplink::PendingSsoResults& sso,
                            deeplink::PendingHandoffTickets& handoffs) {
  const std::string& cmd = call.cmd;
  if (cmd == "take_pending_sso_results" || cmd == "take_pending_launcher_handoffs") {
    if (!args_are_object_or_absent(call.args)) return no_args_expected(call);
    // take() empties the queue, so each queued item is returned to at most one call.
    return ok(cmd == "take_pending_sso_results" ? sso.take() : handoffs.take());
  }
  if (cmd == "deep_link_get_current") {
    if (!args_are_object_or_absent(call.args)) return no_args_expected(call);
    return ok(services.launch_links());
  }
  if (cmd == "window_bring_forward") {
    if (!args_are_object_or_absent(call.args)) return no_args_expected(call);
    services.bring_forward();
    return ok(nullptr);
  }
  if (cmd == "app_version") {
    if (!args_are_object_or_absent(call.args)) return no_args_expected(call);
    return ok(kVersion);
  }
  if (cmd == "open_external") {
    // open_external is the only command that requires an object, and it checks the link against
    // is_openable_external_url before the service sees it.
    if (!call.args.is_object() || !call.args.contains("url") || !call.args["url"].is_string()) {
      return fail("invalid arguments for open_external: expected {url: string}");
    }
    const std::string url = call.args["url"].get<std::string>();
    if (!is_openable_external_url(url)) {
      return fail("open_external refuses this link: only http, https, mailto and tel links are opened");
    }
    auto opened = services.open_external(url);
    return opened ? ok(nullptr) : fail(opened.error());
  }
  if (cmd == "open_download_folder") {
    if (!args_are_object_or_absent(call.args)) return no_args_expected(call);
    auto opened = services.open_download_folder();
    return opened ? ok(nullptr) : fail(opened.error());
  }
  if (cmd == kTestReportCommand && services.test_reports_enabled()) {
    services.test_report(call.args);
    return ok(nullptr);
  }
  // A session failure reaches the page with the session library's error text unchanged.
  const auto reply = session::ipc::dispatch(cmd, call.args);
  if (!reply.ok) return fail(reply.error);
  return ok(reply.value);
}

// For example, id 7 with an ok value of {"a":1} becomes __settle(7,true,{"a":1}). An error is sent
// as a JSON string with false, so the page's promise rejects with that text.
std::string settle_script(std::int64_t id, const CommandReply& reply) {
  return "window.__CORVEX__&&window.__CORVEX__.__settle(" + std::to_string(id) + "," +
         (reply.ok ? "true," + script_literal(reply.value) : "false," + script_literal(nlohmann::json(reply.error))) + ");";
}

std::string emit_script(std::string_view event, const nlohmann::json& payload) {
  // The event name is encoded as a JSON string literal, so any character in it is quoted and
  // cannot end the call early.
  return "window.__CORVEX__&&window.__CORVEX__.__emit(" + script_literal(nlohmann::json(std::string(event))) + "," +
         script_literal(payload) + ");";
}

std::string refusal_script(const std::string& message) {
  return "window.__CORVEX__&&window.__CORVEX__.__bridgeError(" + script_literal(nlohmann::json(message)) + ");";
}

std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const auto host_end = url.find_first_of("/?#", scheme_end + 3);
  return std::string(url.substr(0, host_end));
}

bool uri_has_origin(std::string_view page_uri, std::string_view origin) {
  // An empty origin matches nothing, so a page URI without "://" is never admitted, even though
  // origin_of returns an empty string for it.
  return !origin.empty() && origin_of(page_uri) == origin;
}

Result<std::string> front_end_url(const char* dev_flag, const char* dev_url) {
  if (dev_url && *dev_url) {
    const auto parts = deeplink::parse_url(dev_url);
    const bool loopback = parts && parts->host &&
                          (*parts->host == "localhost" || *parts->host == "127.0.0.1" || *parts->host == "[::1]");
    if (!parts || parts->scheme != "http" || !loopback) {
      return Err{std::string("CORVEX_SUPPLY_DEV_URL must be an http URL on localhost or 127.0.0.1")};
    }
    return std::string(dev_url);
  }
  if (dev_flag && std::string_view(dev_flag) == "1") return std::string(kDevServerUrl);
  return std::string(kStartUrl);
}

// The script returns early if the object is already installed. Call ids count from 1 per page
// load. The object is frozen and defined as non-writable and non-configurable, so page code cannot
// replace __settle or __emit.
std::string bootstrap_script(std::string_view token) {
  std::string script = R"JS((() => {
  if (window.__CORVEX__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.corvex;
  const token = __TOKEN__;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      if (typeof cmd !== 'string' || cmd === '') { reject('invalid command name'); return; }
      if (!channel) { reject('the shell bridge is not available'); return; }
      const id = nextId++;
      let text;
      try {
        text = JSON.stringify({ id, cmd, args: args === undefined ? null : args, token });
      } catch (e) {
        reject('arguments of ' + cmd + ' are not JSON: ' + e);
        return;
      }
      pending.set(id, { resolve, reject });
      try { channel.postMessage(text); } catch (e) { pending.delete(id); reject('bridge failure: ' + e); }
    });
  }
  function listen(event, handler) {
    if (typeof handler !== 'function') throw new TypeError('listen: handler must be a function');
    let set = listeners.get(event);
    if (!set) { set = new Set(); listeners.set(event, set); }
    const entry = (e) => handler(e);
    set.add(entry);
    return () => { set.delete(entry); };
  }
  function settle(id, ok, value) {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (ok) p.resolve(value); else p.reject(value);
  }
  function emit(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const h of Array.from(set)) {
      try { h({ event, payload }); } catch (e) { console.error('[corvex] listener of ' + event + ' failed:', e); }
    }
  }
  function bridgeError(message) { console.error('[corvex] ' + message); }
  Object.defineProperty(window, '__CORVEX__', {
    value: Object.freeze({ invoke, listen, __settle: settle, __emit: emit, __bridgeError: bridgeError }),
    writable: false, configurable: false, enumerable: false,
  });
  // External links with target "_blank" go to the system's default handler, not into this view.
  document.addEventListener('click', (ev) => {
    if (ev.defaultPrevented || ev.button !== 0) return;
    const a = ev.target && ev.target.closest ? ev.target.closest('a[href]') : null;
    if (!a || a.target !== '_blank') return;
    const href = a.href;
    if (!/^(https?:\/\/|mailto:|tel:)/i.test(href)) return;
    ev.preventDefault();
    invoke('open_external', { url: href }).catch((e) => console.error('[corvex] ' + e));
  });
})();
)JS";
  const std::string placeholder = "__TOKEN__";
  // The first "__TOKEN__" is replaced by the token as a quoted JSON string, so the token "abc"
  // gives const token = "abc";.
  script.replace(script.find(placeholder), placeholder.size(), script_literal(nlohmann::json(std::string(token))));
  return script;
}

}  // namespace corvex::supply
