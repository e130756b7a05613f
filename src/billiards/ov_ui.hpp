#pragma once
// OV_UI: the in-game HUD's state: the coin counter text, the shot-allowance icons of a reward level,
// the combo banners (re-shown to restart their animation), the background order and the tutorial
// anchor. Drawing belongs to the interface toolkit; this keeps what it shows.
//
// Template values: {"BG": ["Bg1", "Bg2"]}; children "Guide", "HP" (its children are the icons) and
// the banners "Combo", "Amazing", "Excellent", "SubCashPP".

#include <map>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"

namespace billiards {

/// The HUD. Owned by its node in the game scene.
class OV_UI : public platform::Behaviour {
public:
    /// Reads the template values listed at the top of this file.
    void configure(const nlohmann::ordered_json& values) override;
    /// Engine lifecycle: once, when created.
    void awake() override;

    /// Coin text ← the stored coin counter.
    void RefreshUI();
    /// Shows the next background in the shuffled order.
    void SetBg();
    /// Every allowance icon back to full alpha.
    void InitHP();
    /// Fades the last icon still shown.
    void Shoot();
    /// The node under which tutorial overlays are placed (or this node).
    platform::Node* GetGuide() const;
    /// Hides and shows the banner child `name` (restarting its animation).
    void ShowBanner(const std::string& name);

    /// The coin counter's text.
    const std::string& CoinText() const { return _coinText; }
    /// The background now shown ("" when none).
    const std::string& Background() const { return _bg; }
    /// Alpha (0…1) of each allowance icon, in order.
    const std::vector<float>& HPAlpha() const { return _hpAlpha; }
    /// How many times a banner was (re)shown.
    int BannerShows(const std::string& name) const;

    std::vector<std::string> BG;  ///< background picture names

private:
    std::vector<platform::Node*> _hp;
    std::vector<float> _hpAlpha;
    std::vector<int> _ran;
    size_t _index = 0;
    int _indexHP = -1;
    std::string _coinText, _bg;
    std::map<std::string, int> _bannerShows;
};

}  // namespace billiards
