#pragma once
// TempEmail: a made-up, masked user ID for the winners' notices ("k7****q@gmail.com "): two
// characters, four stars, one character, the ending of a widely used public mail service and a
// space that separates it from the notice text after it. Each character is drawn from the digits
// and both letter cases and then lower-cased, so the ID holds digits and lowercase letters only.
// The random source is handed in: the game passes the context's seeded generator, so a run started
// with a seed shows the same notices, and a test passes its own.

#include <array>
#include <string>
#include <string_view>

namespace platform {
class Random;
}

namespace Velmora::CashOut {

/// One generated user ID; a plain object, made anew for each notice.
class TempEmail {
public:
    /// Mail-domain endings, in a fixed order, each with its at sign.
    static constexpr std::array<std::string_view, 8> emailEnd = {
        "@gmail.com", "@yahoo.com", "@outlook.com", "@hotmail.com",
        "@icloud.com", "@aol.com", "@mail.com", "@protonmail.com",
    };
    /// The characters drawn from: digits, lowercase and uppercase letters (62).
    static constexpr std::string_view str = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

    /// Draws `UserID` from `random`.
    explicit TempEmail(platform::Random& random);

    /// One character of `str` drawn from `random`, lower-cased, as a one-character text.
    static std::string GetMix(platform::Random& random);

    /// The generated ID: c1 c2 "****" c3 ending " ".
    std::string UserID;
};

}  // namespace Velmora::CashOut
