#pragma once
// Persisted billiards progress: ints in the key-value store, default 0, read and written through on
// every access (nothing is cached, so a restart sees exactly what was stored).

#include "foundation/singleton.hpp"

namespace billiards {

/// The player's billiards progress (a lazily created singleton).
class OV_Info : public Velmora::ToolUtil::SingletonNormal<OV_Info> {
public:
    /// Index of the last normal level loaded ("OrvaneLevel").
    int Level() const;
    void SetLevel(int v);
    /// Index of the next boss map ("OrvaneLevelBoss"); never wraps.
    int LevelBoss() const;
    void SetLevelBoss(int v);
    /// Index of the next reward map ("OrvaneLevelReward"); never wraps.
    int LevelReward() const;
    void SetLevelReward(int v);
    /// Billiards coins shown in the HUD ("OrvaneCoin").
    int Coin() const;
    void SetCoin(int v);
    /// Lifetime count of pocketed object balls ("OrvaneGoal"); never reset.
    int Goal() const;
    void SetGoal(int v);
    /// Tutorial stage ("Guide": 0 none shown, 1, 2, 3 after the first, second, third tutorial).
    int GuideStage() const;
    void SetGuideStage(int v);

private:
    friend class Velmora::ToolUtil::SingletonNormal<OV_Info>;
    OV_Info() = default;
};

/// Store keys of the progress values.
struct OV_InfoKeys {
    static constexpr const char* Level = "OrvaneLevel";
    static constexpr const char* LevelBoss = "OrvaneLevelBoss";
    static constexpr const char* LevelReward = "OrvaneLevelReward";
    static constexpr const char* Coin = "OrvaneCoin";
    static constexpr const char* Goal = "OrvaneGoal";
    static constexpr const char* Guide = "Guide";
};

}  // namespace billiards
