#include "cashout/slide_show.hpp"

#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/claim_adverts.hpp"
#include "cashout/currency_view.hpp"
#include "cashout/temp_email.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui_tween/ui_tween.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOut {

namespace {

constexpr const char* kTag = "<Velmora> CashOutSlideShow";

std::vector<double> paypal_values() {
    std::vector<double> out;
    if (const auto* items = RdmNS::RdmApi::GetAllItems("PayPal"))
        for (const auto& item : *items) out.push_back(item.value);
    return out;
}

platform::TweenDef unscaled(double seconds, platform::Ease ease) {
    platform::TweenDef d;
    d.duration = seconds;
    d.ease = ease;
    d.unscaled = true;  // the banner runs on under a form that stops game time
    return d;
}

}  // namespace

void CashOutSlideShow::configure(const platform::TemplateValues& v) {
    v.read("fromX", _fromX);
    v.read("toX", _toX);
}

double CashOutSlideShow::Gap() {
    return context().random().range_float(static_cast<float>(kGapMinSeconds), static_cast<float>(kGapMaxSeconds));
}

void CashOutSlideShow::start() {
    _values = paypal_values();
    if (platform::Node* banner = node().find("banner")) {
        _baseY = banner->local_position().y;
        banner->set_active(false);
    } else {
        platform::log_warnf("{} {} has no \"banner\"; nothing is shown", kTag, node().path());
    }
    _next = Gap();
}

void CashOutSlideShow::update() {
    if (platform::Node* banner = node().find("banner")) {
        // The banner keeps to the gap above the control row, which the advert banner's strip raises.
        const auto& hooks = ClaimAdvertHooks::Get();
        const float lift = hooks.bottom_reserve ? hooks.bottom_reserve() : 0.0f;
        const platform::Vec3 p = banner->local_position();
        if (p.y != _baseY + lift) banner->set_local_position({p.x, _baseY + lift, p.z});
    }
    const double dt = context().clock().unscaled_delta_time();
    if (_running) {
        _left -= dt;
        if (_left <= 0) EndSlide();
        return;
    }
    if (_next < 0) return;
    _next -= dt;
    if (_next <= 0) Slide();
}

void CashOutSlideShow::Slide() {
    if (_values.empty()) {
        _values = paypal_values();
        _next = Gap();
        return;
    }
    platform::Node* banner = node().find("banner");
    platform::Node* text = banner ? banner->find("text") : nullptr;
    if (!banner || !text || !CashOutManager::CashOutBool()) {
        _next = Gap();
        return;
    }
    auto& random = context().random();
    const double value = _values[static_cast<size_t>(random.range(0, static_cast<int64_t>(_values.size()) - 1))];
    const TempEmail id(random);
    const platform::DateTime at = CashOutManager::getDataTimeNetwork().add_seconds(-random.range_float(0, 300));
    _text = Localized("Congratulations!") + " " + id.UserID +
            Localized("Withdrew * in", Localized("$") + CashOutInstance::Instance().ShowCashText(value, 0, 1)) + " " +
            at.format();
    SetNodeText(text, _text);
    ++_slides;
    _running = true;
    _left = kRunSeconds;
    banner->set_active(true);
    auto& tw = platform::tweens_of(*banner);
    tw.kill_target(banner->id());
    tw.kill_target(text->id());
    if (auto* group = banner->get<platform::CanvasGroup>()) {
        group->set_alpha(0);
        _fade = platform::fade(*group, 1.0f, static_cast<float>(kFadeSeconds), unscaled(kFadeSeconds, platform::Ease::Linear));
    }
    const platform::Vec3 p = text->local_position();
    text->set_local_position({_fromX, p.y, p.z});
    _run = tw.move_local_axis(*text, 0, _toX, unscaled(kRunSeconds, platform::Ease::Linear));
}

void CashOutSlideShow::EndSlide() {
    _running = false;
    _next = Gap();
    platform::Node* banner = node().find("banner");
    if (!banner) return;
    auto* group = banner->get<platform::CanvasGroup>();
    if (!group) {
        banner->set_active(false);
        return;
    }
    platform::Ref<platform::Node> ref(banner);
    platform::TweenDef out = unscaled(kFadeSeconds, platform::Ease::Linear);
    out.on_complete = [ref, this] {
        // A slide that began during the fade keeps the banner.
        if (platform::Node* b = ref.get(); b && !_running) b->set_active(false);
    };
    _fade = platform::fade(*group, 0.0f, static_cast<float>(kFadeSeconds), out);
}

}  // namespace Velmora::CashOut
