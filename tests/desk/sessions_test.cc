/*
 * Exercises the session store, the secret helpers, the sign-in limiter and the listen address
 * parser directly, with no server or database behind them. Each test builds the objects it needs,
 * so no state passes from one test to the next. Expiry is brought about by real time: a limit of
 * zero seconds is followed by a short sleep, so the clock has moved on before the lookup.
 */
#include "desk/sessions.h"

#include <gtest/gtest.h>

#include <thread>

#include "desk/listen_address.h"

namespace kpl52::desk {
namespace {

TEST(Sessions, SigningInGivesAFreshKeyAndTokenAndForgetsTheOldKey) {
  Sessions sessions(std::chrono::minutes(15));
  const Session anonymous = sessions.open();
  EXPECT_EQ(anonymous.key.size(), 64u);
  EXPECT_TRUE(anonymous.user.empty());
  const auto signed_in = sessions.sign_in(anonymous.key, "ana", "", false);
  ASSERT_TRUE(signed_in);
  EXPECT_NE(signed_in->key, anonymous.key);
  EXPECT_NE(signed_in->csrf, anonymous.csrf);
  EXPECT_FALSE(sessions.find(anonymous.key));
  ASSERT_TRUE(sessions.find(signed_in->key));
  EXPECT_EQ(sessions.find(signed_in->key)->user, "ana");
  sessions.close(signed_in->key);
  EXPECT_FALSE(sessions.find(signed_in->key));
  EXPECT_FALSE(sessions.find(""));
}

TEST(Sessions, VisitorsNotSignedInCannotCrowdOutTheSignedIn) {
  Sessions sessions(std::chrono::minutes(15));
  const auto clerk = sessions.sign_in("", "ana", "", false);
  const Session first = sessions.open();
  // The pause makes first measurably older than the sessions opened next, so which one has been
  // idle longest does not hang on the clock's resolution.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // With first this makes kMaxAnonymous + 1 anonymous sessions, one too many. The clerk's session
  // is older still, so it would be the one to go if signed-in sessions were counted too.
  for (std::size_t i = 0; i < Sessions::kMaxAnonymous; ++i) sessions.open();
  EXPECT_FALSE(sessions.find(first.key)) << "the one idle longest went";
  EXPECT_TRUE(sessions.find(clerk->key));
}

TEST(Sessions, AnIdleSessionEnds) {
  Sessions sessions(std::chrono::seconds(0));
  const auto s = sessions.sign_in("", "ana", "secreto", false);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(sessions.find(s->key));
}

TEST(Sessions, RandomTokensDifferAndSecretsCompareWhole) {
  EXPECT_NE(random_token(16), random_token(16));
  EXPECT_TRUE(same_secret("abc", "abc"));
  EXPECT_FALSE(same_secret("abc", "abd"));
  EXPECT_FALSE(same_secret("abc", "ab"));
  EXPECT_FALSE(same_secret("", "a"));
}

TEST(SignInLimit, RefusesAnAddressAfterItsFailuresOnly) {
  SignInLimit limit(3, std::chrono::minutes(10));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(limit.allowed("10.0.0.1"));
    limit.failed("10.0.0.1");
  }
  EXPECT_FALSE(limit.allowed("10.0.0.1"));
  EXPECT_TRUE(limit.allowed("10.0.0.2"));
  // One failure is enough to refuse here, so being allowed again shows that the failure has aged
  // out of the window.
  SignInLimit short_window(1, std::chrono::seconds(0));
  short_window.failed("10.0.0.1");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(short_window.allowed("10.0.0.1"));
}

TEST(ListenAddress, ReadsAddressAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1:8052", true, "127.0.0.1", 8052, true},
      {"127.1.2.3:0", true, "127.1.2.3", 0, true},
      {"[::1]:8443", true, "::1", 8443, true},
      {"localhost:80", true, "localhost", 80, true},
      {"0.0.0.0:8052", true, "0.0.0.0", 8052, false},
      {"192.168.1.10:443", true, "192.168.1.10", 443, false},
      {"[::]:8052", true, "::", 8052, false},
      {"128.0.0.1:1", true, "128.0.0.1", 1, false},
      {"127.0.0.1", false, "", 0, false},
      {"127.0.0.1:", false, "", 0, false},
      {":8052", false, "", 0, false},
      {"127.0.0.1:65536", false, "", 0, false},
      {"127.0.0.1:80x", false, "", 0, false},
      {"[::1:80", false, "", 0, false},
  };
  for (const Case& c : cases) {
    const auto a = parse_listen_address(c.text);
    ASSERT_EQ(a.has_value(), c.ok) << c.text;
    if (!a) continue;
    EXPECT_EQ(a->host, c.host) << c.text;
    EXPECT_EQ(a->port, c.port) << c.text;
    EXPECT_EQ(is_loopback(a->host), c.loopback) << c.text;
  }
}

}  // namespace
}  // namespace kpl52::desk
