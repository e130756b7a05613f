#pragma once
// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks).
// For: the encrypted bodies of the redeem exchange. Depends on nothing but the standard library.
// Must never: accept text that another strict decoder would refuse (whitespace, misplaced "=",
// stray bits), because a lenient decoder turns garbage into "valid" cipher text.

#include <optional>
#include <string>
#include <string_view>

namespace platform::crypto {

/// Encodes bytes as standard Base64 with "=" padding; the result is 4 * ceil(n / 3) characters.
std::string base64_encode(std::string_view bytes);

/// Decodes strict standard Base64: length a multiple of 4, only alphabet characters, at most two
/// "=" and only at the end, zero padding bits. Returns the bytes, or nothing for any other text.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace platform::crypto
