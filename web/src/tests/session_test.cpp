/*
 * Checks the pieces of a login session: random tokens, the path of a token's marker file, the
 * cookie header and the comparison of a password with its stored line. A token is 64 lower-case
 * hex digits, and the marker path is formed from it directly, so the format check has to come
 * before the token is used as a file name. A stored password line may be plain text or a crypt
 * hash.
 */
#include <gtest/gtest.h>

#include <crypt.h>

#include <set>
#include <string>

#include "session.h"

TEST(Session, TokensAreRandomAndWellFormed) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; i++) {
    std::string token = vorn_new_session_token();
    EXPECT_TRUE(vorn_session_token_valid(token)) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Session, OnlyWellFormedTokensNameMarkers) {
  std::string good(64, 'a');
  EXPECT_TRUE(vorn_session_token_valid(good));
  // Besides wrong lengths and letters the list holds 64-character strings with path characters,
  // which would otherwise lead out of the login folder.
  for (const std::string& bad : {std::string(""), std::string("login"), std::string(63, 'a'), std::string(65, 'a'),
                                 std::string(62, 'a') + "/.", std::string(64, 'A'), std::string(61, 'a') + "../",
                                 std::string(64, 'g')})
    EXPECT_FALSE(vorn_session_token_valid(bad)) << bad;
  EXPECT_EQ(vorn_marker_path(good), "login/" + good);
}

TEST(Session, CookieHeaders) {
  EXPECT_EQ(vorn_session_cookie_header("abc"), "Set-Cookie: vorn_session=abc; Path=/; HttpOnly; SameSite=Strict");
  // An empty token gives the header that ends a session: Max-Age=0 makes the browser drop the
  // cookie.
  EXPECT_EQ(vorn_session_cookie_header(""),
            "Set-Cookie: vorn_session=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
}

TEST(Session, PlainPasswordLine) {
  EXPECT_TRUE(vorn_password_matches("secret12", "secret12"));
  EXPECT_FALSE(vorn_password_matches("Secret12", "secret12"));
  EXPECT_FALSE(vorn_password_matches("secret1", "secret12"));
  EXPECT_FALSE(vorn_password_matches("secret123", "secret12"));
  EXPECT_FALSE(vorn_password_matches("", "secret12"));
}

TEST(Session, HashedPasswordLine) {
  // The prefixes select yescrypt, SHA-512 and SHA-256 in crypt.
  for (const char* prefix : {"$y$", "$6$", "$5$"}) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed in, the library draws the salt itself, so the hash differs on
    // each run.
    ASSERT_NE(crypt_gensalt_rn(prefix, 0, nullptr, 0, salt, sizeof(salt)), nullptr) << prefix;
    crypt_data data{};
    std::string hash = crypt_r("demo-password", salt, &data);
    EXPECT_TRUE(vorn_password_matches("demo-password", hash)) << prefix;
    EXPECT_FALSE(vorn_password_matches("demo-passwor", hash)) << prefix;
    EXPECT_FALSE(vorn_password_matches(hash, hash)) << prefix;  // the hash itself is no password
  }
  // A line starting with $ whose method is unknown matches no password here and raises no error.
  EXPECT_FALSE(vorn_password_matches("x", "$unknown$method"));
}
