#pragma once
// OV_UI: the in-game HUD on the portrait canvas: the coin counter, the shot-allowance icons of a
// reward level (each fades out as a shot is spent), the combo banners (each re-show restarts its
// pop-in, hold and fade-out), the background picture (a new one at every level change, in a fresh
// random order each cycle), the settings button, and the anchors under which the tutorials and the
// power slider are placed.
//
// Depends on: OV_Info (the coin count), the interface toolkit and its tweens, the context's seeded
// random. Never: changes the game's state (it only shows it); reads the system clock.
//
// Template values: {"BG": [] (background picture keys), "BGImage": "BG" (path of
//   the world-space background image, outside the canvas so that it paints behind the table),
//   "SettingView": "OV_PauseView" (path of the view the settings button shows)}.
// Children: "CoinBar/CoinText", "SettingBtn", "HP" (its children are the icons), the cue controls
//   ("Slider", "VirtualJoystick", "OV_AdjustDirection"), the banners "Combo", "Amazing", "Excellent",
//   "SubCashPP" (each with a CanvasGroup for its fade), and last, in front, "Guide".

#include <map>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"

namespace platform {
class Image;
}

namespace billiards {

/// The HUD. Owned by its node in the game scene.
class OV_UI : public platform::Behaviour {
public:
    /// Seconds an allowance icon takes to fade out.
    static constexpr float kHPFadeSeconds = 0.5f;
    /// Seconds of a banner's pop-in, hold and fade-out.
    static constexpr float kBannerInSeconds = 0.25f, kBannerHoldSeconds = 0.9f, kBannerOutSeconds = 0.35f;

    void configure(const platform::TemplateValues& values) override;
    void awake() override;
    /// Engine lifecycle: the level bar says "BOSS" or "BONUS" in place of "LEVEL" on those levels;
    /// the table is framed for the banner's strip (screen_layout.hpp) whenever that strip changes.
    void late_update() override;
    /// Sizes and places the background picture to fill the camera's view.
    void FitBackground();
    /// Which caption the level bar shows for the level on the table ("LEVEL", "BOSS", "BONUS").
    const char* LevelCaption() const { return _levelCaption; }

    /// Coin text ← the stored coin counter.
    void RefreshUI();
    /// Shows the next background in the shuffled order.
    void SetBg();
    /// Every allowance icon back to full alpha at once.
    void InitHP();
    /// Fades the last icon still shown to alpha 0 over 0.5 s.
    void Shoot();
    /// The node under which tutorial overlays are placed (or this node).
    platform::Node* GetGuide() const;
    /// The anchor of the power slider (or this node).
    platform::Node* GetSlider() const;
    /// Hides and shows the banner child `name`, restarting its animation.
    void ShowBanner(const std::string& name);
    /// Kinds of the `SubCashPP` banner: a foul that cost cash, a free foul, a combo of four or more.
    enum class SubCashCaption { FoulWithCost, Foul, SuperCombo };
    /// Shows the `SubCashPP` banner with only the parts of its caption that `caption` needs
    /// ("Text-Foul" with "Amount" and "Icon", "Text-Foul" alone, or "Text-Super Combo!").
    void ShowSubCashBanner(SubCashCaption caption);
    /// The settings button's action: shows the settings view.
    void OpenSettingView();

    /// The coin counter's text.
    const std::string& CoinText() const { return _coinText; }
    /// The background picture key now shown ("" when none).
    const std::string& Background() const { return _bg; }
    /// Alpha (0…1) each allowance icon shows or is fading to, in order.
    const std::vector<float>& HPAlpha() const { return _hpAlpha; }
    /// How many times a banner was (re)shown.
    int BannerShows(const std::string& name) const;
    /// Names of the banners on screen now.
    std::vector<std::string> BannersShown() const;

    std::vector<std::string> BG;  ///< background picture keys

private:
    platform::Image* IconImage(size_t i) const;
    const char* _levelCaption = "";

    float _frameReserve = -1;  // bottom reserve the camera was last framed for (-1: not yet)
    std::vector<platform::Ref<platform::Node>> _hp;
    std::vector<float> _hpAlpha;
    std::vector<int> _ran;
    size_t _index = 0;
    int _indexHP = -1;
    std::string _coinText, _bg;
    std::string _bgPath = "BG", _settingViewPath = "OV_PauseView";
    std::map<std::string, int> _bannerShows;
    platform::Connection _settingClick;
};

}  // namespace billiards
