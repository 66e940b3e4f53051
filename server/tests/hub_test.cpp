// The live-event hub on its own: caps, closing by session, user and expiry, and places freed when
// the last holder of a subscription lets go.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "http/sse.hpp"

namespace corvex::sse {
namespace {

TEST(Hub, CapsPerSessionAndOverall) {
  Hub hub(Caps{2, 3});
  Hub::Refusal why{};
  auto a1 = hub.subscribe("e", "u", "s1", 1000, &why);
  auto a2 = hub.subscribe("e", "u", "s1", 1000, &why);
  ASSERT_TRUE(a1 && a2);
  EXPECT_FALSE(hub.subscribe("e", "u", "s1", 1000, &why));
  EXPECT_EQ(why, Hub::Refusal::kSessionFull);
  auto b1 = hub.subscribe("e", "u", "s2", 1000, &why);
  ASSERT_TRUE(b1);
  EXPECT_FALSE(hub.subscribe("e", "u", "s3", 1000, &why));
  EXPECT_EQ(why, Hub::Refusal::kServerFull);
  // Dropping the holder frees the place at once, and the others stay registered.
  a2.reset();
  EXPECT_TRUE(hub.subscribe("e", "u", "s3", 1000, &why));  // the temporary is dropped again
  EXPECT_EQ(hub.size(), 2u);
  // A closed subscription no longer holds a place, even before its holder lets go.
  a1->close();
  EXPECT_TRUE(hub.subscribe("e", "u", "s1", 1000, &why));
}

TEST(Hub, PublishWakesAndClosesReachTheRightStreams) {
  Hub hub;
  struct Held {
    std::shared_ptr<Subscription> sub;
    int wakes = 0;
  };
  Held s1{hub.subscribe("e", "u1", "s1", 5000)}, s1b{hub.subscribe("e", "u1", "s1", 9000)},
      s2{hub.subscribe("e", "u2", "s2", 9000)}, other{hub.subscribe("f", "u1", "s3", 9000)};
  for (Held* h : {&s1, &s1b, &s2, &other}) h->sub->set_waker([h] { ++h->wakes; });

  hub.publish("e", "u1", "data: 1\n\n");
  bool closed = true;
  EXPECT_EQ(s1.sub->take(closed), std::vector<std::string>{"data: 1\n\n"});
  EXPECT_FALSE(closed);
  EXPECT_EQ(s1.wakes, 1);
  EXPECT_EQ(s2.wakes, 0) << "another user";
  EXPECT_EQ(other.wakes, 0) << "the same user in another enterprise";
  EXPECT_TRUE(s1.sub->take(closed).empty()) << "taken once";

  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<const Held*> closed_now;
  } steps[] = {
      {"expiry", [&] { hub.close_expired(6000); }, {&s1}},
      {"session", [&] { hub.close_session("s2"); }, {&s1, &s2}},
      {"user", [&] { hub.close_user("u1"); }, {&s1, &s1b, &s2, &other}},
  };
  for (const auto& step : steps) {
    step.act();
    for (const Held* h : {&s1, &s1b, &s2, &other}) {
      bool expected = std::find(step.closed_now.begin(), step.closed_now.end(), h) != step.closed_now.end();
      EXPECT_EQ(h->sub->is_closed(), expected) << step.what;
    }
  }
  EXPECT_EQ(s1.wakes, 2) << "closing wakes the stream once";
  int before = s2.wakes;
  hub.publish("e", "u2", "late");
  EXPECT_EQ(s2.wakes, before) << "a closed stream takes no more events";
}

}  // namespace
}  // namespace corvex::sse
