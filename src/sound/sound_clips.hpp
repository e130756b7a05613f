#pragma once
// The name of every sound clip the game plays. The clip files live under the resource folder
// "Audio" (the build synthesises one WAV per name into the generated files; a file of the same
// name under assets/Audio replaces it). Header only, no dependencies: the build-time sound
// synthesiser includes it too, so the two lists can never drift apart.

#include <array>
#include <string_view>

namespace Velmora::ToolUtil::Clips {

inline constexpr std::string_view kBgm = "bgm_1";                        ///< game scene music (loops)
inline constexpr std::string_view kCueSoft = "Audio_Cue_With_Ball_1";    ///< cue strike, power below 0.3
inline constexpr std::string_view kCueMedium = "Audio_Cue_With_Ball_2";  ///< cue strike, power below 0.6
inline constexpr std::string_view kCueHard = "Audio_Cue_With_Ball_3";    ///< cue strike, harder
inline constexpr std::string_view kBallBall = "Audio_Ball_With_Ball_3";  ///< ball touches ball
inline constexpr std::string_view kCushion = "Audio_Battle_Pocket";      ///< ball touches a cushion
inline constexpr std::string_view kCueBallPocket = "xieliang-1";         ///< the cue ball falls into a pocket
inline constexpr std::string_view kBallPocket = "ui_duoyiu_xieliang_03"; ///< an object ball falls into a pocket
inline constexpr std::string_view kCombo1 = "ui_fulllinkage_01";         ///< combo cue
inline constexpr std::string_view kCombo2 = "ui_fulllinkage_02";         ///< combo cue
inline constexpr std::string_view kAmazing = "Audio_Battle_Amazing";     ///< combo cue (three in a shot)
inline constexpr std::string_view kCombo3 = "ui_huode_celiangxian_02";   ///< combo cue (four in a shot)
inline constexpr std::string_view kExcellent = "Audio_Battle_Excellent"; ///< the last object ball falls
inline constexpr std::string_view kButton = "DL_Btn";                    ///< button press
inline constexpr std::string_view kButton2 = "DL_Btn2";                  ///< the cash-out currency button
inline constexpr std::string_view kClaimOpen1 = "RecvieView1";           ///< the cash claim view opens (one of two)
inline constexpr std::string_view kClaimOpen2 = "RecvieView2";           ///< the cash claim view opens (one of two)
inline constexpr std::string_view kGoldShow = "reward_gold_show";        ///< the gold reward effect
inline constexpr std::string_view kSpecialCoin = "spcialCoinShow";       ///< a special coin reward
inline constexpr std::string_view kSmallCurrency = "smallCurrency1";     ///< the small cash counter's fly-in
inline constexpr std::string_view kThud = "thud";                        ///< award rain countdown beat
inline constexpr std::string_view kGo = "go";                            ///< award rain start

/// Every clip name above.
inline constexpr std::array<std::string_view, 22> kAll{
    kBgm,      kCueSoft,  kCueMedium, kCueHard,    kBallBall,   kCushion,     kCueBallPocket, kBallPocket,
    kCombo1,   kCombo2,   kAmazing,   kCombo3,     kExcellent,  kButton,      kButton2,       kClaimOpen1,
    kClaimOpen2, kGoldShow, kSpecialCoin, kSmallCurrency, kThud, kGo};

}  // namespace Velmora::ToolUtil::Clips
