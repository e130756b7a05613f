#include "cashout/temp_email.hpp"

#include "platform/core/random.hpp"

namespace Velmora::CashOut {

std::string TempEmail::GetMix(platform::Random& random) {
    const char c = str[static_cast<size_t>(random.range(0, static_cast<int64_t>(str.size()) - 1))];
    return std::string(1, c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

TempEmail::TempEmail(platform::Random& random) {
    UserID = GetMix(random);
    UserID += GetMix(random);
    UserID += "****";
    UserID += GetMix(random);
    UserID += emailEnd[static_cast<size_t>(random.range(0, static_cast<int64_t>(emailEnd.size()) - 1))];
    UserID += ' ';
}

}  // namespace Velmora::CashOut
