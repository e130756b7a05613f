#include "billiards/ov_ui.hpp"

#include <algorithm>
#include <numeric>

#include "billiards/ov_create_map.hpp"
#include "billiards/ov_info.hpp"
#include "billiards/screen_layout.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/render/display_size.hpp"
#include "platform/render/world_camera.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui_tween/ui_tween.hpp"

namespace billiards {

namespace {

constexpr const char* kBanners[] = {"Combo", "Amazing", "Excellent", "SubCashPP"};

}  // namespace

void OV_UI::configure(const platform::TemplateValues& v) {
    v.read("BG", BG);
    v.read("BGImage", _bgPath);
    v.read("SettingView", _settingViewPath);
}

void OV_UI::awake() {
    _hp.clear();
    _hpAlpha.clear();
    if (platform::Node* hp = node().child("HP"))
        for (size_t i = 0; i < hp->child_count(); ++i) {
            _hp.emplace_back(hp->child(i));
            platform::Image* img = hp->child(i)->get<platform::Image>();
            _hpAlpha.push_back(img ? img->alpha() : 1.0f);
        }
    _indexHP = static_cast<int>(_hp.size()) - 1;
    if (platform::Node* btn = node().child("SettingBtn")) {
        if (auto* b = btn->get<platform::Button>()) _settingClick = b->on_click().connect([this] { OpenSettingView(); });
    }
    RefreshUI();
    _ran.resize(BG.size());
    std::iota(_ran.begin(), _ran.end(), 0);
    std::shuffle(_ran.begin(), _ran.end(), context().random().engine());
    _index = 0;
    SetBg();
}

void OV_UI::RefreshUI() {
    _coinText = std::to_string(OV_Info::Instance().Coin());
    platform::Node* n = node().find("CoinBar/CoinText");
    if (auto* t = n ? n->get<platform::Text>() : nullptr) t->set_text(_coinText);
}

void OV_UI::SetBg() {
    if (BG.empty()) return;
    _bg = BG[static_cast<size_t>(_ran[_index])];
    if (++_index >= BG.size()) {
        _index = 0;
        std::shuffle(_ran.begin(), _ran.end(), context().random().engine());
    }
    platform::Node* n = context().tree().find(_bgPath);
    if (auto* img = n ? n->get<platform::Image>() : nullptr) {
        img->set_picture(_bg);
        FitBackground();
    } else
        platform::log_warnf("billiards: the HUD's background image \"{}\" is missing", _bgPath);
}

void OV_UI::FitBackground() {
    platform::Node* n = context().tree().find(_bgPath);
    if (!n || !n->get<platform::Image>()) return;
    // The picture lies behind the table in the world and fills the camera's whole view, however
    // the table is framed.
    auto& cam = context().service<platform::WorldCamera>();
    float h = 2 * cam.half_height();
    n->set_size({h * platform::kCanvasWidth / platform::kCanvasHeight, h});
    platform::Vec3 p = n->world_position();
    n->set_world_position({cam.center().x, cam.center().y, p.z});
}

platform::Image* OV_UI::IconImage(size_t i) const {
    platform::Node* n = i < _hp.size() ? _hp[i].get() : nullptr;
    return n ? n->get<platform::Image>() : nullptr;
}

void OV_UI::InitHP() {
    for (size_t i = 0; i < _hp.size(); ++i) {
        if (platform::Node* n = _hp[i].get()) platform::tweens_of(*n).kill_target(n->id());
        if (platform::Image* img = IconImage(i)) img->set_alpha(1.0f);
        _hpAlpha[i] = 1.0f;
    }
    _indexHP = static_cast<int>(_hp.size()) - 1;
}

void OV_UI::Shoot() {
    if (_indexHP < 0) return;
    auto i = static_cast<size_t>(_indexHP);
    if (platform::Image* img = IconImage(i)) platform::fade(*img, 0.0f, kHPFadeSeconds);
    _hpAlpha[i] = 0.0f;
    _indexHP -= 1;
}

platform::Node* OV_UI::GetGuide() const {
    platform::Node* g = node().child("Guide");
    return g ? g : &node();
}

platform::Node* OV_UI::GetSlider() const {
    platform::Node* s = node().child("Slider");
    return s ? s : &node();
}

void OV_UI::OpenSettingView() {
    if (platform::Node* v = context().tree().find(_settingViewPath))
        v->set_active(true);
    else
        platform::log_warnf("billiards: the settings view \"{}\" is missing", _settingViewPath);
}

void OV_UI::late_update() {
    // The table makes room for the advert banner's strip while one is asked for (screen_layout.hpp).
    if (const float reserve = BottomReserve(context()); reserve != _frameReserve) {
        _frameReserve = reserve;
        ApplyFrame(context(), FrameFor(reserve));
        FitBackground();
    }
    OV_CreateMap* map = OV_CreateMap::Find();
    const LevelKind kind = map ? map->Kind() : LevelKind::Normal;
    const char* caption = kind == LevelKind::Boss ? "BOSS" : kind == LevelKind::Reward ? "BONUS" : "LEVEL";
    if (caption == _levelCaption) return;
    _levelCaption = caption;
    // A special level looks different at a glance: its own word and colour over the number.
    for (const char* c : {"LEVEL", "BOSS", "BONUS"})
        if (platform::Node* n = node().find(std::string("LevelBar/LevelCaption-") + c)) n->set_active(c == caption);
}

void OV_UI::ShowSubCashBanner(SubCashCaption caption) {
    ShowBanner("SubCashPP");
    platform::Node* b = node().child("SubCashPP");
    if (!b) return;
    // One banner serves the foul and the big combo: a combo must never read "Foul".
    const bool foul = caption != SubCashCaption::SuperCombo, cost = caption == SubCashCaption::FoulWithCost;
    auto set = [b](const char* part, bool on) {
        if (platform::Node* n = b->child(part)) n->set_active(on);
    };
    set("Text-Foul", foul);
    set("Amount", cost);
    set("Icon", cost);
    set("Text-Super Combo!", !foul);
    // Without the amount the word stands alone in the middle of the ribbon.
    if (platform::Node* t = b->child("Text-Foul")) {
        platform::Vec3 p = t->local_position();
        t->set_local_position({cost ? -100.0f : 0.0f, p.y, p.z});
        if (auto* text = t->get<platform::Text>())
            text->set_alignment(cost ? platform::TextAnchor::MiddleRight : platform::TextAnchor::MiddleCenter);
    }
}

void OV_UI::ShowBanner(const std::string& name) {
    platform::Node* b = node().child(name);
    if (!b) {
        platform::log_warnf("billiards: the HUD has no banner \"{}\"", name);
        return;
    }
    auto& tw = platform::tweens_of(*b);
    tw.kill_target(b->id());
    b->set_active(false);
    b->set_active(true);
    ++_bannerShows[name];
    // Pop in, hold, fade out, then hide: a later re-show restarts from the pop-in.
    b->set_local_scale({0.3f, 0.3f, 0.3f});
    auto* group = b->get<platform::CanvasGroup>();
    if (group) group->set_alpha(1.0f);
    platform::TweenId seq = tw.sequence({.target = b->id()});
    tw.append(seq, tw.scale(*b, 1.0f, {.duration = kBannerInSeconds, .ease = platform::Ease::OutBack}));
    tw.append_interval(seq, kBannerHoldSeconds);
    if (group) tw.append(seq, platform::fade(*group, 0.0f, kBannerOutSeconds));
    platform::Ref<platform::Node> ref(b);
    tw.append_callback(seq, [ref] {
        if (platform::Node* n = ref.get()) n->set_active(false);
    });
}

int OV_UI::BannerShows(const std::string& name) const {
    auto it = _bannerShows.find(name);
    return it == _bannerShows.end() ? 0 : it->second;
}

std::vector<std::string> OV_UI::BannersShown() const {
    std::vector<std::string> out;
    for (const char* name : kBanners)
        if (platform::Node* b = node().child(name); b && b->active_self()) out.emplace_back(name);
    return out;
}

}  // namespace billiards
