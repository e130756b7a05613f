#pragma once
// One entry of a level pool: the name of a map resource under "Maps/". Only `LevelId` is read from
// the pool files; the integer fields are kept for the record layout and nothing reads them.

#include <string>

namespace billiards {

/// A level-pool record (value type).
struct Configs {
    int Hp = 0;
    int PropConfigId = 0;
    int id = 0;
    int OrderId = 0;
    int autoAimCueCount = 0;
    std::string LevelId;  ///< map resource name, read as "Maps/" + LevelId
    int LevelLv = 0;
};

}  // namespace billiards
