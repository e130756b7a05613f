#include "foundation/player_prefs.hpp"

#include "platform/core/context.hpp"
#include "platform/store/store.hpp"

namespace Velmora::ToolUtil {

platform::Store& PlayerPrefs::Store() { return platform::AppContext::current().service<platform::Store>(); }

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) { return Store().get_int(key, defaultValue); }
bool PlayerPrefs::SetInt(std::string_view key, int value) { return Store().set_int(key, value); }
float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) { return Store().get_float(key, defaultValue); }
bool PlayerPrefs::SetFloat(std::string_view key, float value) { return Store().set_float(key, value); }
std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    return Store().get_string(key, defaultValue);
}
bool PlayerPrefs::SetString(std::string_view key, std::string_view value) { return Store().set_string(key, value); }
bool PlayerPrefs::HasKey(std::string_view key) { return Store().has(key); }
void PlayerPrefs::DeleteKey(std::string_view key) { Store().remove(key); }
void PlayerPrefs::DeleteAll() { Store().remove_all(); }
void PlayerPrefs::Save() { Store().save(); }

}  // namespace Velmora::ToolUtil
