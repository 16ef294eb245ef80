/*
 * Hashes passwords and turns logins and password hashes into digit strings that can be read back.
 * Encoding makes a list of codes from the text, shifts each by the key and the text's length, and
 * writes three digits per code; decoding reverses this with the same key and length. The password
 * route first puts a hash of this computer's identity in front, which decoding looks for and
 * strips. Inner steps throw on bad input, and the public functions answer with an empty string.
 */
#include "foundation/MyProcCredentials.h"

#include <openssl/evp.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "foundation/BuildSettings.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"

namespace vexil::TMyProc {

namespace {

constexpr std::string_view kMd5Prefix = "md5:";
// Leads the scrambled UTF-8 bytes of a text that has characters beyond
// U+00FF; a scrambled character is never 000.
constexpr std::string_view kBytesMark = "000";
constexpr int kMaxCode = 255;

using Codes = std::vector<int32_t>;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Scrambled position j (from 1) uses the key backwards from its 25th
// character, then its first, then forwards; far positions use the first.
int KeyCode(size_t j) {
  const std::string_view key = build::kScrambleKey;
  // Both operands are unsigned, so the larger comes first. Position 1 gives 25, position 26 gives
  // 0 and falls back to the first character, position 27 gives 1.
  const size_t k = j > 26 ? j - 26 : 26 - j;
  const char c = k >= 1 && k <= key.size() ? key[k - 1] : key[0];
  return static_cast<unsigned char>(c);
}

// Both directions must get the same root, so both pass the number of codes, not of digits; 7 to 12
// codes give 3.
int RootOfLength(size_t length) {
  return static_cast<int>(std::lround(std::sqrt(static_cast<double>(length))));
}

// The characters of a text as codes 1..255 (Latin-1), or nothing when it
// holds other characters or is not valid UTF-8.
bool ToLatin1(std::string_view text, Codes& codes) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // U8_NEXT yields a negative value for malformed UTF-8, so the lower bound turns away both that
    // and NUL.
    if (c < 1 || c > kMaxCode) return false;
    codes.push_back(c);
  }
  return true;
}

std::string Scramble(const Codes& codes) {
  const int root = RootOfLength(codes.size());
  std::string digits;
  for (size_t j = 1; j <= codes.size(); ++j) {
    int v = codes[j - 1] + root + KeyCode(j);
    // With root 3 and key code 80, code 200 becomes 283 and wraps to 28, written "028"; Unscramble
    // gets 28 - 83 = -55 and adds 255 to return to 200.
    if (v > kMaxCode) v -= kMaxCode;
    // One wrap covers sums up to 510. The root grows with the length, so a very long text can
    // exceed that and is refused.
    if (codes[j - 1] < 1 || v > kMaxCode) {
      throw std::length_error("text cannot be scrambled");
    }
    char group[12];
    std::snprintf(group, sizeof group, "%03d", v);
    digits += group;
  }
  return digits;
}

Codes Unscramble(std::string_view digits) {
  Codes codes;
  for (size_t pos = 0; pos + 1 < digits.size(); pos += 3) {
    const std::string_view group = digits.substr(pos, 3);
    int value = 0;
    for (const char d : group) {
      if (d < '0' || d > '9') throw std::invalid_argument("not a scrambled text");
      value = value * 10 + (d - '0');
    }
    codes.push_back(value);
  }
  const int root = RootOfLength(codes.size());
  for (size_t j = 1; j <= codes.size(); ++j) {
    int32_t& v = codes[j - 1];
    v -= root + KeyCode(j);
    if (v < 1) v += kMaxCode;
  }
  return codes;
}

std::string EncodeText(std::string_view text) {
  Codes codes;
  if (ToLatin1(text, codes)) return Scramble(codes);
  // Drops the codes ToLatin1 collected before it gave up. A text with NUL also gets here, and
  // Scramble refuses it.
  codes.clear();
  for (const char byte : text) codes.push_back(static_cast<unsigned char>(byte));
  return std::string(kBytesMark) + Scramble(codes);
}

std::string DecodeText(std::string_view digits) {
  const bool bytes = StartsWith(digits, kBytesMark);
  const Codes codes = Unscramble(bytes ? digits.substr(kBytesMark.size()) : digits);
  std::string text;
  for (const int32_t code : codes) {
    if (code < 1 || (bytes && code > kMaxCode)) {
      throw std::invalid_argument("not a scrambled text");
    }
    if (bytes) {
      text += static_cast<char>(code);
    } else {
      char utf8[U8_MAX_LENGTH];
      int32_t length = 0;
      // Three digits hold at most 999, so a code takes at most two UTF-8 bytes and the unchecked
      // macro stays inside the buffer.
      U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(utf8), length, code);
      text.append(utf8, static_cast<size_t>(length));
    }
  }
  return text;
}

// The prefix that binds a stored password to this computer: the adapter
// address when the program was told to use it, else the volume's serial number.
std::string MachineBinding() {
  const TDesktop& desktop = Desktop();
  const std::string& id = desktop.macAddress.empty() ? desktop.volumeSN : desktop.macAddress;
  return GetStringMD5(std::string(build::kScrambleKey) + id);
}

}  // namespace

std::string GetStringMD5(std::string_view s) {
  return CatchAndLog("TMyProc.GetStringMD5", std::string(), [&] {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(s.data(), s.size(), digest, &length, EVP_md5(), nullptr) != 1) {
      throw std::runtime_error("MD5 is not available");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
      text += kHex[digest[i] >> 4];
      text += kHex[digest[i] & 15];
    }
    return text;
  });
}

std::string passwordToMD5(std::string_view psw) {
  // On failure nothing: the password must not go on in clear.
  return CatchAndLog("TMyProc.passwordToMD5", std::string(), [&] {
    if (StartsWith(psw, kMd5Prefix)) return std::string(psw);
    const std::string md5 = GetStringMD5(std::string(build::kPasswordSalt) + std::string(psw));
    // GetStringMD5 reports failure as an empty text, not an exception; without this check a bare
    // "md5:" would pass for a hash.
    if (md5.empty()) throw std::runtime_error("no MD5 of the password");
    return std::string(kMd5Prefix) + md5;
  });
}

std::string EncodePwd(std::string_view pwd, bool useMA) {
  return CatchAndLog("TMyProc.EncodePwd", std::string(), [&] {
    if (!useMA) return EncodeText(pwd);
    // The prefix can go because DecodePwd puts it back. A 32-digit binding and a 32-digit hash
    // make 64 codes, so the root is 8 and the result has 192 digits.
    if (StartsWith(pwd, kMd5Prefix)) pwd.remove_prefix(kMd5Prefix.size());
    return EncodeText(MachineBinding() + std::string(pwd));
  });
}

std::string DecodePwd(std::string_view pwd, bool useMA, bool* boundHere) {
  // Cleared before decoding, so a text that fails to decode leaves it false.
  if (boundHere) *boundHere = false;
  return CatchAndLog("TMyProc.DecodePwd", std::string(), [&] {
    std::string text = DecodeText(pwd);
    if (!useMA) return text;
    const std::string binding = MachineBinding();
    if (StartsWith(text, binding)) {
      text.erase(0, binding.size());
      if (boundHere) *boundHere = true;
    }
    return std::string(kMd5Prefix) + text;
  });
}

}  // namespace vexil::TMyProc
