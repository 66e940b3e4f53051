/*
 * Tests the link parsers and the dispatch of incoming links: which strings yield an SSO result
 * query or a hand-off ticket, how addresses are split into parts, and how dispatch_incoming queues
 * each result, announces it to the page and brings the window forward. RecordingTarget stands for
 * the page and window and only records emits and forward requests. The pending queues are checked
 * by draining them with take.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvex/deeplink/links.hpp"
#include "corvex/deeplink/pending.hpp"

namespace corvex::deeplink {
namespace {

// Used to probe the length and digit rules: 39 or 41 characters, or one non-hex character, must be
// refused.
const std::string kTicket = "0123456789abcdefABCDEF0123456789abcdef01";  // 40 hex digits, mixed case

struct LinkCase {
  std::string text;
  std::optional<std::string> sso;
  std::optional<std::string> ticket;
};

// Each row gives what both parsers must return for its text. The SSO query is returned for the own
// scheme with host sso and path exactly /result, with the scheme's case ignored, undecoded and
// without the fragment. An empty query is still a result. Another path, host or scheme, or a
// trailing slash, gives none.
TEST(LinkParsers, Table) {
  ASSERT_EQ(kTicket.size(), 40u);
  // A ticket is found in any address's ticket parameter, after --handoff= or as the bare text, and
  // must be exactly 40 hex digits after percent-decoding, where "+" decodes to a space. Among
  // repeated ticket parameters the first valid one wins.
  const std::vector<LinkCase> cases = {
      {"corvex-supply://sso/result?ok=1&ticket=abc", "ok=1&ticket=abc", std::nullopt},
      {"corvex-supply://sso/result", std::nullopt, std::nullopt},
      {"corvex-supply://sso/result?", "", std::nullopt},
      {"corvex-supply://sso/other?x=1", std::nullopt, std::nullopt},
      {"other-scheme://sso/result?x=1", std::nullopt, std::nullopt},
      {"CORVEX-SUPPLY://sso/result?a=%20b+c#frag", "a=%20b+c", std::nullopt},  // query as written
      {"corvex-supply://sso/result/?x=1", std::nullopt, std::nullopt},
      // An SSO link carrying a valid ticket parses as both; dispatch takes the SSO result first.
      {"corvex-supply://sso/result?ticket=" + kTicket, "ticket=" + kTicket, kTicket},
      {"corvex-supply://handoff?ticket=" + kTicket, std::nullopt, kTicket},
      {"https://launcher.example.com/open?ticket=" + kTicket, std::nullopt, kTicket},
      {"other-scheme://anything/else?x=1&ticket=" + kTicket + "&y=2", std::nullopt, kTicket},
      {"corvex-supply://handoff?ticket=" + kTicket.substr(0, 39), std::nullopt, std::nullopt},
      {"corvex-supply://handoff?ticket=" + kTicket + "0", std::nullopt, std::nullopt},
      {"corvex-supply://handoff?ticket=" + kTicket.substr(0, 39) + "g", std::nullopt, std::nullopt},
      {"corvex-supply://handoff?ticket=bad&ticket=" + kTicket, std::nullopt, kTicket},
      {"corvex-supply://handoff?ticket=" + kTicket + "&ticket=" + std::string(40, 'f'), std::nullopt, kTicket},
      {"corvex-supply://handoff?ticket=%30" + kTicket.substr(1), std::nullopt, "0" + kTicket.substr(1)},
      {"corvex-supply://handoff?ticket=+" + kTicket.substr(1), std::nullopt, std::nullopt},  // "+" is a space
      {"corvex-supply://handoff?tick=" + kTicket, std::nullopt, std::nullopt},
      {"--handoff=" + kTicket, std::nullopt, kTicket},
      {"--handoff=" + kTicket + "a", std::nullopt, std::nullopt},
      {"--handoff=" + kTicket.substr(0, 39), std::nullopt, std::nullopt},
      {"--handoff=" + kTicket.substr(0, 39) + "g", std::nullopt, std::nullopt},
      {kTicket, std::nullopt, kTicket},
      {kTicket.substr(0, 39), std::nullopt, std::nullopt},
      {kTicket + "0", std::nullopt, std::nullopt},
      {kTicket.substr(0, 39) + "g", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"--verbose", std::nullopt, std::nullopt},
      {"corvex-supply://business/purchase-orders/42", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_sso_result_query(c.text), c.sso) << c.text;
    EXPECT_EQ(parse_handoff_ticket(c.text), c.ticket) << c.text;
  }
}

// parse_url lower-cases the scheme and keeps user info, port and fragment out of host, path and
// query. It refuses a scheme that starts with a digit, text without a scheme, an empty host and an
// out-of-range port such as 99999.
TEST(LinkParsers, UrlParts) {
  auto u = parse_url("Corvex-Supply://user@sso:8080/result?q=1#f");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "corvex-supply");
  EXPECT_EQ(u->host, "sso");
  EXPECT_EQ(u->path, "/result");
  EXPECT_EQ(u->query, "q=1");
  EXPECT_FALSE(parse_url("1abc://x"));
  EXPECT_FALSE(parse_url("no scheme here"));
  EXPECT_FALSE(parse_url("http://"));
  EXPECT_FALSE(parse_url("corvex-supply://sso:99999/result?x"));
  EXPECT_TRUE(is_own_scheme_link("corvex-supply://business/x"));
  EXPECT_FALSE(is_own_scheme_link("https://example.com"));
}

class RecordingTarget : public DeliveryTarget {
 public:
  std::vector<std::pair<std::string, nlohmann::json>> events;
  int forwards = 0;
  void emit(const std::string& event, const nlohmann::json& payload) override { events.emplace_back(event, payload); }
  void bring_forward() override { ++forwards; }
};

// Announced links (last argument true) are queued, emitted to the page and bring the window
// forward once each. An SSO link that also carries a ticket counts only as an SSO result, so the
// hand-off queue gets just the second ticket. Unrecognised text is ignored with no event and no
// forward.
TEST(Delivery, DispatchQueuesAnnouncesAndBringsForward) {
  RecordingTarget app;
  PendingSsoResults sso;
  PendingHandoffTickets handoffs;
  EXPECT_EQ(dispatch_incoming(app, sso, handoffs, "corvex-supply://sso/result?ticket=" + kTicket, true),
            Delivered::SsoResult);
  EXPECT_EQ(dispatch_incoming(app, sso, handoffs, "--handoff=" + kTicket, true), Delivered::Handoff);
  EXPECT_EQ(dispatch_incoming(app, sso, handoffs, "--something-else", true), Delivered::Ignored);
  ASSERT_EQ(app.events.size(), 2u);
  EXPECT_EQ(app.events[0].first, "sso-result");
  EXPECT_EQ(app.events[0].second, "ticket=" + kTicket);
  EXPECT_EQ(app.events[1].first, "launcher-handoff");
  EXPECT_EQ(app.events[1].second, kTicket);
  EXPECT_EQ(app.forwards, 2);
  EXPECT_EQ(sso.take(), std::vector<std::string>{"ticket=" + kTicket});
  EXPECT_EQ(handoffs.take(), std::vector<std::string>{kTicket});
}

// With the last argument false, links are only queued, with no event, for the page to drain later.
TEST(Delivery, LaunchLinksAreQueuedButNotAnnounced) {
  RecordingTarget app;
  PendingSsoResults sso;
  PendingHandoffTickets handoffs;
  dispatch_incoming(app, sso, handoffs, "corvex-supply://sso/result?a=1", false);
  dispatch_incoming(app, sso, handoffs, "corvex-supply://handoff?ticket=" + kTicket, false);
  EXPECT_TRUE(app.events.empty());
  EXPECT_EQ(sso.take(), std::vector<std::string>{"a=1"});
  EXPECT_EQ(handoffs.take(), std::vector<std::string>{kTicket});
}

// An empty SSO query is still emitted to the page, but it is not queued, so a later drain finds
// nothing.
TEST(Delivery, EmptySsoQueryIsAnnouncedButNeverQueued) {
  RecordingTarget app;
  PendingSsoResults sso;
  PendingHandoffTickets handoffs;
  EXPECT_EQ(dispatch_incoming(app, sso, handoffs, "corvex-supply://sso/result?", true), Delivered::SsoResult);
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].second, "");
  EXPECT_TRUE(sso.take().empty());
}

// Queues keep push order and duplicates, drop empty strings, and are left empty by take.
TEST(Delivery, QueuesKeepOrderAndDuplicatesAndDrainToEmpty) {
  PendingHandoffTickets q;
  EXPECT_TRUE(q.take().empty());
  q.push("b");
  q.push("a");
  q.push("b");
  q.push("");
  EXPECT_EQ(q.take(), (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_TRUE(q.take().empty());
}

}  // namespace
}  // namespace corvex::deeplink
