#pragma once
// Short class names of C++ types ("CashOutInstance" for Velmora::CashOutGame::CashOutInstance), used
// to name the scene objects the singletons create and to describe handlers in log lines.

#include <string>
#include <typeinfo>

namespace Velmora::ToolUtil {

/// The demangled name of `info` without namespace qualifiers (template arguments kept).
std::string ShortTypeName(const std::type_info& info);

/// The short name of T; a type may choose its own by declaring `static constexpr const char* kTypeName`.
template <class T>
std::string ShortTypeName() {
    if constexpr (requires { T::kTypeName; })
        return std::string(T::kTypeName);
    else
        return ShortTypeName(typeid(T));
}

}  // namespace Velmora::ToolUtil
