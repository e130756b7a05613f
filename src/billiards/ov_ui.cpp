#include "billiards/ov_ui.hpp"

#include <algorithm>
#include <numeric>

#include "billiards/ov_fast_settlement_view.hpp"
#include "billiards/ov_info.hpp"
#include "billiards/virtual_joystick.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"

namespace billiards {

void OV_UI::configure(const nlohmann::ordered_json& v) {
    if (auto it = v.find("BG"); it != v.end() && it->is_array()) {
        BG.clear();
        for (auto& s : *it)
            if (s.is_string()) BG.push_back(s.get<std::string>());
    }
}

void OV_UI::awake() {
    _hp.clear();
    if (platform::Node* hp = node().child("HP"))
        for (size_t i = 0; i < hp->child_count(); ++i) _hp.push_back(hp->child(i));
    _hpAlpha.assign(_hp.size(), 1.0f);
    _indexHP = static_cast<int>(_hp.size()) - 1;
    RefreshUI();
    _ran.resize(BG.size());
    std::iota(_ran.begin(), _ran.end(), 0);
    std::shuffle(_ran.begin(), _ran.end(), context().random().engine());
    _index = 0;
    SetBg();
}

void OV_UI::RefreshUI() { _coinText = std::to_string(OV_Info::Instance().Coin()); }

void OV_UI::SetBg() {
    if (BG.empty()) return;
    _bg = BG[static_cast<size_t>(_ran[_index])];
    if (++_index >= BG.size()) {
        _index = 0;
        std::shuffle(_ran.begin(), _ran.end(), context().random().engine());
    }
}

void OV_UI::InitHP() {
    std::fill(_hpAlpha.begin(), _hpAlpha.end(), 1.0f);
    _indexHP = static_cast<int>(_hp.size()) - 1;
}

void OV_UI::Shoot() {
    if (_indexHP < 0) return;
    _hpAlpha[static_cast<size_t>(_indexHP)] = 0.0f;
    _indexHP -= 1;
}

platform::Node* OV_UI::GetGuide() const {
    platform::Node* g = node().child("Guide");
    return g ? g : &node();
}

void OV_UI::ShowBanner(const std::string& name) {
    platform::Node* b = node().child(name);
    if (!b) {
        platform::log_warnf("billiards: the HUD has no banner \"{}\"", name);
        return;
    }
    b->set_active(false);
    b->set_active(true);
    ++_bannerShows[name];
}

int OV_UI::BannerShows(const std::string& name) const {
    auto it = _bannerShows.find(name);
    return it == _bannerShows.end() ? 0 : it->second;
}

void OV_FastSettlementView::configure(const nlohmann::ordered_json& v) {
    if (auto it = v.find("finishAfter"); it != v.end() && it->is_number()) finishAfter = it->get<double>();
    if (auto it = v.find("endAfter"); it != v.end() && it->is_number()) endAfter = it->get<double>();
}

void OV_FastSettlementView::Show(std::function<void()> del) {
    _del = std::move(del);
    node().set_active(true);
    cancel_invoke("End");
    cancel_invoke("Finish");
    invoke("Finish", finishAfter, [this] { Finish(); });
}

void OV_FastSettlementView::Finish() {
    auto del = std::move(_del);
    _del = nullptr;
    if (del) del();
    invoke("End", endAfter, [this] { End(); });
}

void OV_FastSettlementView::End() { node().set_active(false); }

void VirtualJoystick::SetDir(platform::Vec2 v) {
    float l = v.length();
    _dir = l > 1.0f ? v * (1.0f / l) : v;
}

}  // namespace billiards
