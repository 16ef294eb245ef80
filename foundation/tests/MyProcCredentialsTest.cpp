/*
 * Checks the password hash and the digit form in which logins and passwords are stored. EncodePwd
 * turns a text into groups of three digits with the help of a key and the text's length, and
 * DecodePwd reverses that. For a password the encoder first puts a hash of a machine identifier in
 * front, which the decoder strips if it matches. The identifier comes from the global gDesktop, so
 * the fixture installs an object there and frees it afterwards. Group repeats the digit formula
 * independently, so that expected values do not come from the function under test.
 */
#include "foundation/MyProcCredentials.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "foundation/BuildSettings.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "tests/support/PlatformLogCapture.h"

namespace vexil {
namespace {

using namespace TMyProc;

TEST(HashTest, StringMD5OfTheUtf8Bytes) {
  const struct {
    const char* text;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {"ä", "8419b71c87a225a2c70b50486fbee545"},
      {"Юлия", "aefc9f94d6fcebdb86d41c521dd2c441"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetStringMD5(c.text), c.md5) << c.text;
  }
}

TEST(HashTest, PasswordFormIsSaltedMD5AndNeverHashedTwice) {
  const std::string salt = build::kPasswordSalt;
  EXPECT_EQ(salt.size(), 32u);
  // The prefix is compared with its letter case: "MD5:upper" is hashed like other passwords, while
  // a text starting with "md5:" counts as hashed and comes back unchanged, whatever follows the
  // prefix.
  for (const std::string psw : {"secret", "", "päss wörd", "MD5:upper"}) {
    const std::string hashed = passwordToMD5(psw);
    EXPECT_EQ(hashed, "md5:" + GetStringMD5(salt + psw)) << psw;
    // 4 characters of prefix and 32 hexadecimal digits. The search below starts at 4 because the
    // prefix itself is not hexadecimal.
    EXPECT_EQ(hashed.size(), 36u);
    EXPECT_EQ(hashed.find_first_not_of("0123456789abcdef", 4), std::string::npos);
    EXPECT_EQ(passwordToMD5(hashed), hashed);
  }
  EXPECT_EQ(passwordToMD5("md5:anything"), "md5:anything");
}

// The scrambled group of a character code at position j (from 1) of a text
// of a length whose rounded square root is `root`.
std::string Group(int code, size_t j, int root) {
  const std::string key = build::kScrambleKey;
  // The key is walked backwards and then forwards: position 1 gives k = 25, position 25 gives 1,
  // position 26 gives 0, position 27 gives 1 again and position 51 gives 25. Outside 1 to 25, at
  // 26 and from 52 on, the key's first character is used.
  const size_t k = j > 26 ? j - 26 : 26 - j;
  int v = code + root + static_cast<unsigned char>(k >= 1 && k <= 25 ? key[k - 1] : key[0]);
  // Wraps by 255, not 256: 256 becomes 1. The group 000 therefore does not arise from a character
  // and stays free as the mark of the UTF-8 form.
  if (v > 255) v -= 255;
  char text[12];
  std::snprintf(text, sizeof text, "%03d", v);
  return text;
}

class StoredCredentialsTest : public ::testing::Test {
 protected:
  StoredCredentialsTest() {
    auto state = std::make_unique<TDesktop>();
    state->volumeSN = "305419896";
    // Taken before ownership moves to gDesktop, so that a test can change the identifiers later.
    // The pointer is valid until the fixture's destructor frees the object.
    desktop = state.get();
    gDesktop.Set(std::move(state));
  }
  ~StoredCredentialsTest() override { gDesktop.Free(); }

  std::string Binding(const std::string& id) const {
    return GetStringMD5(std::string(build::kScrambleKey) + id);
  }

  TDesktop* desktop = nullptr;
};

TEST_F(StoredCredentialsTest, ScrambledFormDigitByDigit) {
  ASSERT_EQ(std::string(build::kScrambleKey).size(), 25u);
  // Two characters: root 1, key backwards from its 25th character.
  EXPECT_EQ(EncodePwd("ab", false), Group('a', 1, 1) + Group('b', 2, 1));
  // Codes over 255 wrap round.
  EXPECT_EQ(EncodePwd("\xc3\xbf", false), Group(255, 1, 1));  // U+00FF
  EXPECT_EQ(EncodePwd("", false), "");

  // 60 characters: three digits each, root 8; from position 52 on (and at
  // 26) the key's first character.
  const std::string login(60, 'a');
  // The square root of 60 is about 7.75, rounded to 8; for the two characters above it is about
  // 1.41, rounded to 1.
  const std::string digits = EncodePwd(login, false);
  ASSERT_EQ(digits.size(), 180u);
  for (size_t j = 1; j <= 60; ++j) {
    EXPECT_EQ(digits.substr((j - 1) * 3, 3), Group('a', j, 8)) << j;
  }
  // Worked out without Group, so that a mistake in its handling of positions 26 and 52 cannot
  // hide.
  const int first = static_cast<unsigned char>(build::kScrambleKey[0]);
  char last[12];
  std::snprintf(last, sizeof last, "%03d", 'a' + 8 + first);
  EXPECT_EQ(digits.substr(51 * 3, 3), last);
  EXPECT_EQ(digits.substr(25 * 3, 3), last);
  EXPECT_EQ(DecodePwd(digits, false), login);
}

TEST_F(StoredCredentialsTest, EveryTextComesBack) {
  std::string allCodes;
  // Builds U+0001 to U+00FF as UTF-8, one byte below 0x80 and two from there on: 0xE4 becomes 0xC3
  // 0xA4. Zero is left out because a text with NUL cannot be encoded.
  for (int c = 1; c <= 255; ++c) {
    char32_t cp = static_cast<char32_t>(c);
    if (cp < 0x80) {
      allCodes += static_cast<char>(cp);
    } else {
      allCodes += static_cast<char>(0xC0 | (cp >> 6));
      allCodes += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  const std::string logins[] = {
      "",
      "user@example.com",
      "Jürgen.Müller@example.de",
      allCodes,
      std::string(300, 'z'),
      "Юлия@пример.рф",  // beyond Latin-1: stored as its UTF-8 bytes
      "emoji 😀 login",
  };
  for (const auto& login : logins) {
    const std::string digits = EncodePwd(login, false);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << login;
    EXPECT_EQ(DecodePwd(digits, false), login) << login;
  }
  // The leading 000 marks a text stored by its UTF-8 bytes. Four Cyrillic letters take 8 bytes, so
  // there are 3 + 8 * 3 = 27 digits.
  EXPECT_EQ(EncodePwd("Юлия", false).substr(0, 3), "000");
  EXPECT_EQ(EncodePwd("Юлия", false).size(), 3u + 8 * 3);

  for (const std::string& password : {passwordToMD5("secret"), std::string("md5:"), allCodes}) {
    const std::string digits = EncodePwd(password, true);
    const std::string expected = password.rfind("md5:", 0) == 0 ? password : "md5:" + password;
    EXPECT_EQ(DecodePwd(digits, true), expected);
  }
}

TEST_F(StoredCredentialsTest, EmptyPasswordIsTheScrambledBinding) {
  const std::string digits = EncodePwd("", true);
  // With no password left, just the binding's 32 characters are scrambled, three digits for each.
  EXPECT_EQ(digits.size(), 96u);
  EXPECT_EQ(digits, EncodePwd(Binding("305419896"), false));
  EXPECT_EQ(DecodePwd(digits, true), "md5:");
  EXPECT_EQ(EncodePwd("md5:", true), digits);
}

TEST_F(StoredCredentialsTest, PasswordIsBoundToTheMachine) {
  const std::string password = passwordToMD5("secret");
  const std::string login = "user@example.com";
  const std::string storedPassword = EncodePwd(password, true);
  const std::string storedLogin = EncodePwd(login, false);

  // Another computer: the login is still read, the password keeps the
  // foreign binding and no longer matches.
  desktop->volumeSN = "4023233417";
  EXPECT_EQ(DecodePwd(storedLogin, false), login);
  // The foreign binding stays between the prefix and the hash; substr(4) cuts off the "md5:" that
  // the decoder puts in front.
  EXPECT_EQ(DecodePwd(storedPassword, true), "md5:" + Binding("305419896") + password.substr(4));
  bool boundHere = true;
  DecodePwd(storedPassword, true, &boundHere);
  EXPECT_FALSE(boundHere);

  // Bound to the network adapter: what is saved with it is read with it.
  desktop->macAddress = "00:1A:2B:3C:4D:5E";
  // A macAddress takes the place of volumeSN in the binding. Once it is cleared, the volume number
  // counts again and this text no longer matches.
  const std::string byAdapter = EncodePwd(password, true);
  EXPECT_EQ(byAdapter, EncodePwd(Binding("00:1A:2B:3C:4D:5E") + password.substr(4), false));
  EXPECT_EQ(DecodePwd(byAdapter, true), password);
  EXPECT_EQ(DecodePwd(byAdapter, true, &boundHere), password);
  EXPECT_TRUE(boundHere);
  desktop->macAddress.clear();
  EXPECT_NE(DecodePwd(byAdapter, true), password);
}

TEST_F(StoredCredentialsTest, TextsNotInTheScrambledFormDecodeToNothing) {
  test::PlatformLogCapture log;
  // The lengths are multiples of three, so it is the characters that are refused: letters, a
  // blank, a sign and a hexadecimal prefix, some of which a lenient number parser would accept.
  for (const char* stored : {"abc", "12a456", "151 97", "-01002", "0x1"}) {
    EXPECT_EQ(DecodePwd(stored, false), "") << stored;
    EXPECT_EQ(DecodePwd(stored, true), "") << stored;
  }
  const auto lines = log.Lines();
  // Five texts in two modes log one line each; the refused encoding below adds the eleventh.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].rfind("TMyProc.DecodePwd: ", 0), 0u) << lines[0];
  // A text with NUL has no scrambled form.
  EXPECT_EQ(EncodePwd(std::string("a\0b", 3), false), "");
  EXPECT_EQ(log.Lines().size(), 11u);
}

TEST(StoredCredentialsNoStateTest, BindingNeedsTheApplicationState) {
  test::PlatformLogCapture log;
  // There is no fixture here and so no gDesktop: a password cannot be bound and gives an empty
  // text, while a login needs no machine identifier.
  EXPECT_EQ(EncodePwd("md5:x", true), "");
  EXPECT_EQ(DecodePwd(EncodePwd("login", false), false), "login");
}

}  // namespace
}  // namespace vexil
