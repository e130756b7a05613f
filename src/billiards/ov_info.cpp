#include "billiards/ov_info.hpp"

#include "foundation/player_prefs.hpp"

namespace billiards {

using Velmora::ToolUtil::PlayerPrefs;

int OV_Info::Level() const { return PlayerPrefs::GetInt(OV_InfoKeys::Level); }
void OV_Info::SetLevel(int v) { PlayerPrefs::SetInt(OV_InfoKeys::Level, v); }
int OV_Info::LevelBoss() const { return PlayerPrefs::GetInt(OV_InfoKeys::LevelBoss); }
void OV_Info::SetLevelBoss(int v) { PlayerPrefs::SetInt(OV_InfoKeys::LevelBoss, v); }
int OV_Info::LevelReward() const { return PlayerPrefs::GetInt(OV_InfoKeys::LevelReward); }
void OV_Info::SetLevelReward(int v) { PlayerPrefs::SetInt(OV_InfoKeys::LevelReward, v); }
int OV_Info::Coin() const { return PlayerPrefs::GetInt(OV_InfoKeys::Coin); }
void OV_Info::SetCoin(int v) { PlayerPrefs::SetInt(OV_InfoKeys::Coin, v); }
int OV_Info::Goal() const { return PlayerPrefs::GetInt(OV_InfoKeys::Goal); }
void OV_Info::SetGoal(int v) { PlayerPrefs::SetInt(OV_InfoKeys::Goal, v); }
int OV_Info::GuideStage() const { return PlayerPrefs::GetInt(OV_InfoKeys::Guide); }
void OV_Info::SetGuideStage(int v) { PlayerPrefs::SetInt(OV_InfoKeys::Guide, v); }

}  // namespace billiards
