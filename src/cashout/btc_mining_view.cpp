/*
 * Runs the bitcoin mining page and its buttons: bubbles that fall and pay coins, a pickaxe swung
 * after a rewarded advert, and the exchange of PayPal balance for bitcoin. BTC_MiningView holds
 * the physics world; LayOut splits the stored count over the scene's bubbles, update steps the
 * world and copies body positions to the nodes, and a tap lowers the store before a coin drops.
 * Init has to run before showing the view has an effect. RedeemBTCBtn works apart from this,
 * sending an order whose answer returns through callbacks. The queries at the end call the same
 * methods as the buttons.
 */
#include "cashout/btc_mining_view.hpp"

#include <algorithm>
#include <cmath>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_out_small_view.hpp"
#include "cashout/cash_out_view.hpp"
#include "cashout/claim_adverts.hpp"
#include "cashout/currency_view.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/random.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui_tween/ui_tween.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::PlayerPrefs;
namespace p2 = platform::physics2d;

namespace {

constexpr const char* kViewTag = "<Velmora> BTC_MiningView";
constexpr const char* kBubbleTag = "<Velmora> BTC_Bubble";
constexpr const char* kRedeemTag = "<Velmora> RedeemBTCBtn";
constexpr const char* kBtcCurrency = "BTC";
constexpr const char* kFixEvent = "FixDigBT";
constexpr const char* kDigEvent = "DigBT";

void tip(const char* key) { Velmora::ToolUtil::TipsView::Instance().OpenTipsView(key); }

platform::TweenManager& tweens() { return platform::AppContext::current().service<platform::TweenManager>(); }
platform::Random& rng() { return platform::AppContext::current().random(); }

platform::Button* button_of(platform::Node* n) { return n ? n->get<platform::Button>() : nullptr; }

// Searched afresh at each call and null while the tree holds no hub, so the callers test the
// result before use.
CashOutView* hub() { return platform::AppContext::current().tree().find_first<CashOutView>(); }

}  // namespace

// --- BTC_Bubble ------------------------------------------------------------------------------------

void BTC_Bubble::awake() {
    _bubbleText = node().find_descendant("Text");
    if (auto* b = node().get<platform::Button>())
        _click = b->on_click().connect([this] { OnClick(); });
    else
        platform::log_warnf("{} {}: no button; it cannot be tapped", kBubbleTag, node().path());
    // Hidden means scale zero here, not an inactive node; Show grows the bubble from there and
    // Hide returns it to zero.
    node().set_local_scale({0, 0, 1});
}

void BTC_Bubble::on_destroy() { _click = {}; }  // its tweens die with its node

// The body lives in the view's world and the bubble keeps just its handle. Until this has run,
// Show finds no world and returns without changing anything.
void BTC_Bubble::Init(BTC_MiningView& view, p2::BodyHandle body) {
    _miningView = &view;
    _rb = body;
}

void BTC_Bubble::Show(int multiple, platform::Vec2 from) {
    p2::PhysicsWorld2D* world = _miningView ? _miningView->World() : nullptr;
    if (!world || !world->alive(_rb)) return;
    _tap.Show(multiple);
    _coins = 0;
    _parts = 0;
    _isOnClick = false;
    // The value on the bubble is recomputed from the pop rules every time it is shown.
    CashOutSmallView* small = CashOutSmallView::instance();
    // The worth of the whole bubble, used for its text: a multiple of 3 shows three times the
    // amount of one collect. Without the small view it is 0.
    _value = small ? small->GetCollectCash(kBtcCurrency, kFixEvent) * multiple : 0;
    // The view may lay the bubbles out before their own first wake-up (children wake after it).
    if (!_bubbleText.valid()) _bubbleText = node().find_descendant("Text");
    if (auto* t = _bubbleText.get() ? _bubbleText->get<platform::Text>() : nullptr)
        t->set_text(CashOutInstance::Instance().ShowCashText(_value, 2, 2));
    _shown = true;
    // Type, place and speed are set while the body is still disabled, as Hide left it; enabling it
    // last keeps the world from colliding it at its old spot or with leftover speed. Dynamic is
    // set again because a tap may have made the body kinematic.
    world->set_body_type(_rb, p2::BodyType::Dynamic);
    world->set_position(_rb, from);
    world->set_linear_velocity(_rb, {0, 0});
    world->set_angular_velocity(_rb, 0);
    world->set_enabled(_rb, true);
    node().set_local_position({from.x, from.y, 0});
    node().set_local_euler({0, 0, 0});
    node().set_local_scale({0, 0, 1});
    // Comes before the flag is raised: a shake still alive clears _isDOShakeScale in its on_kill,
    // and the other order would let a contact shake the bubble while it grows.
    tweens().kill_target(node().id());
    _isDOShakeScale = true;  // no shake until it has grown
    platform::Ref<BTC_Bubble> self(this);
    platform::TweenDef grow;
    grow.duration = 0.5;
    // The callback holds a Ref instead of a bare pointer because the bubble may be gone when the
    // tween ends; get() is then null.
    grow.on_complete = [self] {
        if (BTC_Bubble* b = self.get()) b->_isDOShakeScale = false;
    };
    _grow = tweens().scale(node(), 1.0f, grow);
    // A push of 1…3 × 1000 kg·px/s² over one step would barely move a bubble of a kilogram; the push
    // is the same idea as a velocity kick of 1…3 × 150 px/s downwards.
    const float kick = static_cast<float>(rng().range(1, 3)) * 150.0f;
    // An impulse divided by the mass is a change of speed, so multiplying by the mass gives each
    // bubble the same kick whatever its size: 150, 300 or 450 px/s downwards. The 0.01 floor keeps
    // the impulse from vanishing when the mass reads as zero.
    world->apply_impulse(_rb, {0, -kick * std::max(world->mass(_rb), 0.01f)});
}

// Finishes an interrupted payout, then returns the bubble to rest. The loop ends because DropPart
// raises _coins: with 5 parts and 2 dropped, parts 2, 3 and 4 drop at once. It has to come first,
// since the lines below it clear _isOnClick. A bubble that is not paying out drops nothing here.
void BTC_Bubble::Hide() {
    // A payout cut short by the view closing still drops the coins its lowered count paid for.
    while (_isOnClick && _coins < _parts) DropPart(_coins, _parts);
    // Killed before the flag is raised below, since the on_kill of a running shake sets that flag
    // to false.
    tweens().kill_target(node().id());
    node().set_local_scale({0, 0, 1});
    _isDOShakeScale = true;
    _isOnClick = false;
    _shown = false;
    _tap.Reset();
    p2::PhysicsWorld2D* world = _miningView ? _miningView->World() : nullptr;
    if (world && world->alive(_rb)) world->set_enabled(_rb, false);
}

// Reached from update when a contact begins. Calms a fast bubble and shakes it, but ignores
// contacts during growth, a payout or a running shake; otherwise each touch in a pile would halve
// the speed again.
void BTC_Bubble::OnContact() {
    if (!_shown || _isOnClick || _isDOShakeScale) return;
    p2::PhysicsWorld2D* world = _miningView ? _miningView->World() : nullptr;
    if (!world || !world->alive(_rb)) return;
    const platform::Vec2 v = world->linear_velocity(_rb);
    // Both parts are halved, so the direction stays: (300, -400) has speed 500 and, if that is
    // above kFastSpeed, becomes (150, -200) with speed 250.
    if (std::hypot(v.x, v.y) > kFastSpeed) world->set_linear_velocity(_rb, {v.x * 0.5f, v.y * 0.5f});
    _isDOShakeScale = true;
    platform::Ref<BTC_Bubble> self(this);
    platform::ShakeDef shake;
    shake.strength = {0.1f, 0.1f, 0.1f};
    shake.vibrato = 10;
    shake.randomness = 90;
    shake.fade_out = true;
    platform::TweenDef def;
    def.duration = 1.0;
    def.ease = platform::Ease::InQuad;
    // The flag is freed on kill rather than on completion, so a shake cut short by kill_target
    // does not leave the bubble deaf to later contacts.
    def.on_kill = [self] {
        if (BTC_Bubble* b = self.get()) b->_isDOShakeScale = false;
    };
    _shake = tweens().shake_scale(node(), shake, def);
}

// Takes the bubble and plays its payout. The body is stopped and made kinematic, so the bubble
// hangs still while gravity pulls on the others; then one coin is scheduled per stored bubble that
// was really taken. If the store gave nothing, parts is 0 and the sequence is just the final
// shrink.
void BTC_Bubble::OnClick() {
    if (!_shown || _isOnClick || !_tap.Open()) return;  // a second tap, or nothing to take
    _isOnClick = true;
    p2::PhysicsWorld2D* world = _miningView ? _miningView->World() : nullptr;
    if (world && world->alive(_rb)) {
        world->set_body_type(_rb, p2::BodyType::Kinematic);
        world->set_linear_velocity(_rb, {0, 0});
        world->set_angular_velocity(_rb, 0);
    }
    // The store is lowered (and flushed) before the first coin exists.
    const int parts = _tap.Tap();
    _parts = parts;
    // Growth or a shake may still be running on the scale; both are ended and the bubble is set to
    // full size, so that the payout shrinks it from 1.
    tweens().kill_target(node().id());
    node().set_local_scale({1, 1, 1});
    platform::Ref<BTC_Bubble> self(this);
    platform::TweenId seq = tweens().sequence();
    // With 3 parts the coins drop at 0, 0.2 and 0.4 s, and the last shrink runs from 0.6 to 0.8 s.
    for (int k = 0; k < parts; ++k) {
        // The comparison with k makes each part drop once: when Hide has dropped the rest early,
        // _coins equals parts and no remaining k matches it.
        tweens().append_callback(seq, [self, k, parts] {
            if (BTC_Bubble* b = self.get(); b && b->_coins == k) b->DropPart(k, parts);
        });
        tweens().append_interval(seq, 0.2);
    }
    platform::TweenDef out;
    out.duration = 0.2;
    out.ease = platform::Ease::InBack;
    tweens().append(seq, tweens().scale(node(), 0.0f, out));
    tweens().append_callback(seq, [self] {
        BTC_Bubble* b = self.get();
        if (!b) return;
        p2::PhysicsWorld2D* w = b->_miningView ? b->_miningView->World() : nullptr;
        if (w && w->alive(b->_rb)) {
            // The body becomes dynamic again but is disabled, so it takes no part in the world
            // until the next Show enables it.
            w->set_body_type(b->_rb, p2::BodyType::Dynamic);
            w->set_enabled(b->_rb, false);
        }
        b->_isOnClick = false;
        b->_isDOShakeScale = false;
        b->_shown = false;
    });
    _seq = seq;
}

// Drops one coin and shrinks the bubble by one share. _coins rises even without a pickup view,
// because the loop in Hide and the index test in the payout both rely on it moving on. parts is at
// least 1 here, since both callers loop below it, so the division holds.
void BTC_Bubble::DropPart(int part, int parts) {
    ++_coins;
    if (CashOutSmallView* small = CashOutSmallView::instance()) {
        small->CreateCashOutSmall(kBtcCurrency, kFixEvent, node().world_position(), node().parent());
    } else {
        platform::log_warnf("{}: no coin pickup view; part {} of {} drops no coin", kBubbleTag, part + 1, parts);
    }
    platform::TweenDef shrink;
    shrink.duration = 0.2;
    shrink.ease = platform::Ease::InBack;
    // For 3 parts the scale goes to 0.67, 0.33 and then 0.05 instead of 0, which leaves something
    // for the closing shrink. Each step lasts 0.2 s, the same as the pause between coins.
    const float left = 1.0f - static_cast<float>(part + 1) / static_cast<float>(parts);
    tweens().scale(node(), std::max(left, 0.05f), shrink);
}

// --- BTC_Pickaxe -----------------------------------------------------------------------------------

void BTC_Pickaxe::configure(const platform::TemplateValues& v) {
    v.read("Imgs", Imgs);
    v.read("dis", _dis);
    v.read("time", _time);
}

void BTC_Pickaxe::awake() {
    // The template is a sibling of the pickaxe. Without it the pickaxe still swings and counts its
    // hits, but no fragments fly.
    MacadamPre = node().parent() ? node().parent()->find("MacadamPre") : nullptr;
    if (!MacadamPre.valid()) platform::log_warnf("<Velmora> BTC_Pickaxe {}: no \"MacadamPre\"", node().path());
}

// Swings until StopMining. One round is 0.3 s up to 35 degrees, 0.12 s down to -25 and a 0.18 s
// rest, 0.6 s together, with Hit at the end of the downstroke. The _mining test keeps a second
// call from laying another endless sequence over the first.
void BTC_Pickaxe::StartMining() {
    if (_mining) return;
    _mining = true;
    tweens().kill_target(node().id());
    node().set_local_euler({0, 0, 0});
    platform::Ref<BTC_Pickaxe> self(this);
    platform::TweenDef loop;
    loop.loops = -1;
    _swing = tweens().sequence(loop);
    platform::TweenDef up;
    up.duration = 0.3;
    up.ease = platform::Ease::OutQuad;
    tweens().append(_swing, tweens().rotate_local(node(), {0, 0, 35}, up));
    platform::TweenDef down;
    down.duration = 0.12;
    down.ease = platform::Ease::InQuad;
    tweens().append(_swing, tweens().rotate_local(node(), {0, 0, -25}, down));
    tweens().append_callback(_swing, [self] {
        if (BTC_Pickaxe* p = self.get()) p->Hit();
    });
    tweens().append_interval(_swing, 0.18);
}

// Clears _mining so that StartMining can begin anew. The tweens are ended before the angle is
// reset, as a live one could turn the node again. Fragments already flying have tweens of their
// own and finish by themselves.
void BTC_Pickaxe::StopMining() {
    _mining = false;
    tweens().kill(_swing);
    tweens().kill_target(node().id());
    node().set_local_euler({0, 0, 0});
}

// Refs of destroyed fragments stay in the list until the next Hit removes them, so the valid ones
// are counted instead of taking the list's size.
int BTC_Pickaxe::Fragments() const {
    return static_cast<int>(std::count_if(_fragments.begin(), _fragments.end(), [](const auto& r) { return r.valid(); }));
}

// Throws 13 to 17 fragments from the template's place, created as its siblings. Each gets three
// tweens side by side: a sequence for height and fade that ends by destroying the node, one
// sideways and one turning. The hit is counted before the template is tested.
void BTC_Pickaxe::Hit() {
    ++_hits;
    platform::Node* tpl = MacadamPre.get();
    platform::Node* holder = tpl ? tpl->parent() : nullptr;
    if (!tpl || !holder) return;
    // Keeps the list from growing by a dozen or more dead refs with each swing.
    std::erase_if(_fragments, [](const auto& r) { return !r.valid(); });
    const int n = static_cast<int>(rng().range(13, 17));
    const platform::Vec3 at = tpl->local_position();
    for (int i = 0; i < n; ++i) {
        platform::Node& f = holder->create_child("Macadam");
        f.set_local_position(at);
        f.set_size(tpl->size());
        auto& img = f.add<platform::Image>();
        if (!Imgs.empty()) {
            img.set_picture(Imgs[static_cast<size_t>(rng().range(0, static_cast<int64_t>(Imgs.size()) - 1))]);
            img.set_native_size();
        }
        // Fragments fly over the page and must not catch taps meant for what lies beneath them.
        img.set_raycast_target(false);
        _fragments.emplace_back(&f);
        const float y0 = at.y;
        // Height and duration both scale with r, so higher fragments take longer. With _dis 20 and
        // _time 1, r = 3 rises 60 in 0.6 s, falls in 0.8 s to 80 below the start, a depth that
        // does not depend on r, and then fades for 0.5 s.
        const int r = static_cast<int>(rng().range(1, 4));
        platform::TweenId seq = tweens().sequence();
        platform::TweenDef rise;
        rise.duration = r * 0.2 * _time;
        rise.ease = platform::Ease::OutQuad;
        tweens().append(seq, tweens().move_local_axis(f, 1, y0 + static_cast<float>(r) * _dis, rise));
        platform::TweenDef fall;
        fall.duration = 4 * 0.2 * _time;
        fall.ease = platform::Ease::InQuad;
        tweens().append(seq, tweens().move_local_axis(f, 1, y0 - 4 * _dis, fall));
        platform::Ref<platform::Node> ref(&f);
        tweens().append(seq, platform::fade(img, 0.0f, 0.5f));
        tweens().append_callback(seq, [ref] {
            if (platform::Node* node = ref.get()) node->destroy();
        });
        // Draws of 51 to 99, 49 in 100, send the fragment right by 1 to 4 steps of _dis; the
        // others send it left by 1 or 2, so the spray reaches farther to the right.
        const float dx = rng().range(0, 99) > 50 ? _dis * static_cast<float>(rng().range(1, 4))
                                                  : -_dis * static_cast<float>(rng().range(1, 2));
        platform::TweenDef side;
        side.duration = 0.75;
        side.ease = platform::Ease::OutQuad;
        tweens().move_local_axis(f, 0, at.x + dx, side);
        platform::TweenDef turn;
        turn.duration = 0.75;
        tweens().rotate_local(f, {0, 0, static_cast<float>(rng().range(90, 269))}, turn, platform::RotateMode::Beyond360);
    }
}

// --- BTC_MiningView --------------------------------------------------------------------------------

void BTC_MiningView::configure(const platform::TemplateValues& v) {
    v.read("area", _areaPath);
    v.read("miningBtn", _miningPath);
    v.read("closeBtn", _closePath);
    v.read("pickaxe", _pickaxePath);
    v.read("btcPos", _btcLocal);
    v.read("floorY", _floorY);
    v.read("wallX", _wallX);
    // The right limit starts as the mirror of the left one, and a wallRight in the template
    // replaces it. This line therefore has to stand between the two reads.
    _wallRight = _wallX;
    v.read("wallRight", _wallRight);
    v.read("gravity", _gravity);
    v.read("claimDelay", _claimDelay);
}

platform::Node* BTC_MiningView::Area() const { return node().find(_areaPath); }
platform::Node* BTC_MiningView::MiningBtn() const { return node().find(_miningPath); }
BTC_Pickaxe* BTC_MiningView::Pickaxe() const {
    platform::Node* n = node().find(_pickaxePath);
    return n ? n->get<BTC_Pickaxe>() : nullptr;
}

// One-time set-up: connects the events, builds the world with floor and walls, and gives each
// bubble found under the area a disabled body. The enable step is run by hand at the end if the
// view is already active, because on_enable returns early as long as _isInit is false.
void BTC_MiningView::Init() {
    if (_isInit) return;
    _isInit = true;
    _parent = &node().create_child("Holder");
    // The connection lasts until on_destroy, so bubbles are stored while the view is hidden too. A
    // stored bubble does not fall at once but at the next LayOut.
    _connections.push_back(MessageCenter::Listen(CashOutInfo::AddBTC_Bubble, [](const MessageEntity*) {
        BubbleStore::Add(1);
    }));
    if (auto* b = button_of(node().find(_closePath)))
        _connections.push_back(b->on_click().connect([this] { OnClickClose(); }));
    else
        platform::log_warnf("{} {}: no close button \"{}\"", kViewTag, node().path(), _closePath);
    if (auto* b = button_of(MiningBtn()))
        _connections.push_back(b->on_click().connect([this] { OnClickMining(); }));
    else
        platform::log_warnf("{} {}: no mining button \"{}\"", kViewTag, node().path(), _miningPath);

    p2::WorldDef wd;
    wd.gravity = {0, _gravity};
    _world = std::make_unique<p2::PhysicsWorld2D>(wd);
    p2::BodyDef floor;
    floor.type = p2::BodyType::Static;
    // The floor's centre lies 20 below _floorY and each wall's centre 20 outside its limit. With a
    // half thickness of 20 the inner faces then lie exactly on _floorY, -_wallX and _wallRight.
    floor.shape = p2::Box{{_wallX + 50, 20}};
    floor.position = {0, _floorY - 20};
    floor.tag = "floor";
    _world->create_body(floor);
    for (float x : {-_wallX - 20, _wallRight + 20}) {
        p2::BodyDef wall;
        wall.type = p2::BodyType::Static;
        wall.shape = p2::Box{{20, 1200}};
        wall.position = {x, _floorY + 1200};
        wall.tag = "wall";
        _world->create_body(wall);
    }
    platform::Node* area = Area();
    if (!area) {
        platform::log_warnf("{} {}: no bubble area \"{}\"; no bubbles fall", kViewTag, node().path(), _areaPath);
        return;
    }
    for (BTC_Bubble* b : area->get_all_in_children<BTC_Bubble>(true)) {
        p2::BodyDef def;
        // The radius is half the node's width, so the body matches the picture; the floor of 8
        // avoids a degenerate circle when the node has no size.
        def.shape = p2::Circle{std::max(8.0f, b->node().size().x * 0.5f)};
        def.restitution = 0.35f;
        def.friction = 0.4f;
        def.enabled = false;
        def.tag = "bubble";
        // Owners start at 1, so the bubble at list position 0 has owner 1. update turns the owner
        // back into a position by subtracting 1.
        def.owner = _bubbles.size() + 1;
        b->Init(*this, _world->create_body(def));
        _bubbles.push_back(b);
    }
    if (_bubbles.size() < static_cast<size_t>(kMaxFallingBubbles))
        platform::log_warnf("{} {}: {} bubbles in the scene; the split needs {}", kViewTag, node().path(),
                            _bubbles.size(), kMaxFallingBubbles);
    if (node().active_in_hierarchy()) on_enable();
}

// Borrows the hub's bitcoin button, then drops the bubbles. A missing hub or button just skips the
// loan; the bubbles fall all the same.
void BTC_MiningView::on_enable() {
    if (!_isInit) return;
    // The hub's bitcoin button is the coins' target while the view is open.
    if (CashOutView* h = hub())
        if (platform::Node* btc = h->node().find_descendant("btcBtn"); btc && _parent.valid()) {
            // Noted on the first loan alone: a second enable without a disable between them would
            // otherwise record the lent place as home.
            if (!_btcLent) _btcHome = btc->local_position();
            _btcBtn = btc;
            _btcLent = true;
            btc->set_parent(*_parent.get());
            btc->set_local_position(_btcLocal);
        }
    LayOut();
}

// Undoes on_enable. The bubbles are hidden first, so coins of a payout cut short are made while
// the bitcoin button is still lent to this view. The saved place is written after the hub's
// Restore and so has the last word on the button's position.
void BTC_MiningView::on_disable() {
    if (!_isInit) return;
    ResetBubbles();
    if (BTC_Pickaxe* p = Pickaxe()) p->StopMining();
    if (_btcLent) {
        if (CashOutView* h = hub()) h->Restore();
        if (platform::Node* btc = _btcBtn.get()) btc->set_local_position(_btcHome);
        _btcLent = false;
    }
}

void BTC_MiningView::ResetBubbles() {
    for (BTC_Bubble* b : _bubbles) b->Hide();
}

// Lets the stored count fall anew. Hiding comes first: a bubble in mid-payout drops its remaining
// coins, and its share has already left the store, so the new split does not count it again.
// Untapped bubbles are still in the store and are split afresh.
void BTC_MiningView::LayOut() {
    ResetBubbles();
    const std::vector<int> split = SplitBubbles(BubbleStore::Count(), rng());
    const size_t n = std::min(split.size(), _bubbles.size());
    for (size_t i = 0; i < n; ++i) {
        // Staggered drop points above the floor, spread across the area.
        const float span = _wallX + _wallRight;
        // Four columns at 1/8, 3/8, 5/8 and 7/8 of the span: with both limits at 400 they stand at
        // -300, -100, 100 and 300, each shifted by up to 12. Bubbles 4 to 7 start 170 higher,
        // which leaves at least 130 between the rows after the random lift of up to 40.
        const float x = -_wallX + span * (0.125f + 0.25f * static_cast<float>(i % 4)) + rng().range_float(-12, 12);
        const float y = _floorY + 420.0f + static_cast<float>(i / 4) * 170.0f + rng().range_float(0, 40);
        _bubbles[i]->Show(split[i], {x, y});
    }
    if (split.size() > _bubbles.size())
        platform::log_warnf("{}: {} bubbles to show but only {} in the scene", kViewTag, split.size(), _bubbles.size());
}

// Steps the world, passes on the contacts of that step, then moves the nodes. Syncing last makes
// the nodes show the positions this step produced.
void BTC_MiningView::update() {
    if (!_world) return;
    _world->step(static_cast<float>(context().clock().delta_time()));
    for (const p2::ContactEvent& e : _world->events()) {
        if (e.kind != p2::ContactKind::ContactBegin) continue;
        // Both sides of a contact are told, so two bubbles that meet can both shake. The range
        // test drops owners that do not stand for a bubble.
        for (uint64_t owner : {e.owner_a, e.owner_b})
            if (owner >= 1 && owner <= _bubbles.size()) _bubbles[owner - 1]->OnContact();
    }
    SyncBodies();
}

void BTC_MiningView::SyncBodies() {
    for (BTC_Bubble* b : _bubbles) {
        // A hidden bubble or one with a disabled body keeps its node where it is; Show places the
        // node itself before the next fall.
        if (!b->Shown() || !_world->alive(b->Body()) || !_world->enabled(b->Body())) continue;
        const platform::Vec2 p = _world->position(b->Body());
        b->node().set_local_position({p.x, p.y, 0});
    }
}

// The connections go first, before the bubbles and the world that their handlers can reach.
void BTC_MiningView::on_destroy() {
    _connections.clear();
    _bubbles.clear();
    _world.reset();
}

// Deactivating the node is what ends the visit: on_disable then settles the bubbles, the pickaxe
// and the lent button.
void BTC_MiningView::OnClickClose() {
    PlayButtonSound();
    node().set_active(false);
}

// Asks for an advert under a ticket from the gate. Each of the three answers has to pass Finish
// with that ticket, so one of them counts and later ones neither start a claim nor show a tip.
// Without an advert hook the ticket is finished at once; left open, it would keep the gate busy
// and further taps would be turned away.
void BTC_MiningView::OnClickMining() {
    PlayButtonSound();
    const uint64_t ticket = _gate.Begin();
    if (ticket == 0) return;  // an advert of this button is already playing
    auto& hooks = ClaimAdvertHooks::Get();
    platform::Ref<BTC_MiningView> self(this);
    // Shared by the outcomes without a reward. It holds the Ref and the ticket by value because it
    // may be called after this method has returned.
    auto lost = [self, ticket](const char* why) {
        BTC_MiningView* v = self.get();
        if (v && v->_gate.Finish(ticket)) tip(why);
    };
    if (!hooks.show_reward) {
        lost("Ad is not ready yet, please try again later.");
        return;
    }
    hooks.show_reward(
        "PayPal", "FlyPP",
        [self, ticket] {
            if (BTC_MiningView* v = self.get()) v->Mined(ticket);
        },
        [lost] { lost("Skip ads, lose rewards."); }, [lost] { lost("Ad is not ready yet, please try again later."); });
}

// Follows a watched advert. The ticket is finished before the visibility test, so an answer after
// closing still frees the gate. With the view open, the button is locked, the bubbles are laid out
// from the current store, and the pickaxe swings for _claimDelay seconds before the claim opens.
void BTC_MiningView::Mined(uint64_t ticket) {
    if (!_gate.Finish(ticket)) return;  // a doubled or late answer
    if (!node().active_in_hierarchy()) {
        platform::log_infof("{}: the mining advert answered after the view closed; no claim", kViewTag);
        return;
    }
    if (auto* b = button_of(MiningBtn())) b->set_interactable(false);
    LayOut();
    if (BTC_Pickaxe* p = Pickaxe()) p->StartMining();
    platform::Ref<BTC_MiningView> self(this);
    platform::TweenDef wait;
    wait.duration = _claimDelay;
    wait.target = node().id();
    wait.on_complete = [self] {
        BTC_MiningView* v = self.get();
        if (!v) return;
        ++v->_claims;
        // Passed below for both callbacks of the claim, so the pickaxe stops whichever of them is
        // called.
        auto done = [self] {
            if (BTC_MiningView* m = self.get()) m->PickaxeDone();
        };
        CashOutInstance::Instance().OpenRecvieView(kBtcCurrency, kDigEvent, done, done, /*ingore=*/true,
                                                   /*isRestore=*/false);
        if (auto* b = button_of(v->MiningBtn())) b->set_interactable(true);
    };
    _claimWait = tweens().wait(wait);
}

void BTC_MiningView::PickaxeDone() {
    if (BTC_Pickaxe* p = Pickaxe()) p->StopMining();
}

// --- CashOutMiningBtn ------------------------------------------------------------------------------

void CashOutMiningBtn::start() {
    CashOutBtn::start();
    // The page this button sits on opens only while the feature is open: the base hides it until
    // the next open check, which may be long past.
    if (CashOutManager::CashOutBool()) node().set_active(true);
    if (platform::Node* bg = node().find("BG")) {
        platform::TweenDef spin;
        spin.duration = 4.0;
        spin.ease = platform::Ease::Linear;
        spin.loops = -1;
        // The turn ends at the orientation it began with, hence the Beyond360 mode: one full
        // circle every 4 s at constant speed.
        _spin = tweens().rotate_local(*bg, {0, 0, -360}, spin, platform::RotateMode::Beyond360);
    }
    Wiggle();
}

void CashOutMiningBtn::on_enable() { Wiggle(); }

void CashOutMiningBtn::IsCashOutBool(const MessageEntity* entity) {
    CashOutBtn::IsCashOutBool(entity);
    Wiggle();
}

// Called from start, on_enable and the open check, since any of them may come at the moment the
// button is active. The alive test keeps these calls from stacking sequences. One loop is 22 turns
// of 0.1 s, swinging between 5 and -5 degrees and ending at 0, then 5 s of rest, 7.2 s together.
void CashOutMiningBtn::Wiggle() {
    platform::Node* icon = node().find("Icon");
    if (!icon || !node().active_in_hierarchy() || tweens().alive(_wiggle)) return;
    platform::TweenDef loop;
    loop.loops = -1;
    _wiggle = tweens().sequence(loop);
    platform::TweenDef step;
    step.duration = 0.1;
    tweens().append(_wiggle, tweens().rotate_local(*icon, {0, 0, 5}, step));
    for (int i = 0; i < 10; ++i) {
        tweens().append(_wiggle, tweens().rotate_local(*icon, {0, 0, -5}, step));
        tweens().append(_wiggle, tweens().rotate_local(*icon, {0, 0, 5}, step));
    }
    tweens().append(_wiggle, tweens().rotate_local(*icon, {0, 0, 0}, step));
    tweens().append_interval(_wiggle, 5.0);
}

void CashOutMiningBtn::OnClick() {
    CashOutBtn::OnClick();
    CashOutManager::Post(CashOutInfo::OpenMiningView);
}

// --- RedeemBTCBtn ----------------------------------------------------------------------------------

void RedeemBTCBtn::configure(const platform::TemplateValues& v) { v.read("Index", _index); }

// The click is taken from the child redeemBtn or, without one, from a button on this node itself.
void RedeemBTCBtn::awake() {
    platform::Node* btn = node().find("redeemBtn");
    if (auto* b = button_of(btn ? btn : &node()))
        _click = b->on_click().connect([this] { OnClick(); });
    else
        platform::log_warnf("{} {}: no button", kRedeemTag, node().path());
}

void RedeemBTCBtn::on_enable() { Refresh(); }

void RedeemBTCBtn::on_destroy() { _click = {}; }

// Brings amount, price and button up to date. The bitcoin amount is kept once it may be shown,
// while the price is read from the list at each call. Balance and account do not lock the button;
// they are checked at the tap, which can then answer with a tip.
void RedeemBTCBtn::Refresh() {
    if (!_read || !_result.canShow) {
        // Asked once per run while it may be shown: the fixed exchange amount of this tier.
        _result = RdmNS::RdmApi::ShowCollectWithEvent(kBtcCurrency, "ExBT" + std::to_string(_index));
        _read = _result.canShow;
    }
    CashOutInstance& cash = CashOutInstance::Instance();
    if (platform::Node* t = node().find_descendant("BTCText"))
        SetNodeText(t, _result.canShow ? cash.ShowCashText(_result.value, 2, 2) : std::string("-"));
    const std::vector<RdmNS::RdmItem>* items = RdmNS::RdmApi::GetAllItems("PayPal");
    const size_t want = static_cast<size_t>(ExchangeItemIndex(_index));
    // Tier 0 spends item 3, so the list needs at least 4 entries for it. A null list is treated
    // like one that is too short.
    if (items && items->size() > want) {
        _price = (*items)[want].value;
        const std::string dollar = Velmora::ToolUtil::LanguageManager::Instance().GetTextByKey("$");
        if (platform::Node* t = node().find_descendant("redeemText")) SetNodeText(t, dollar + cash.ShowCashText(*_price, 0, 1));
    } else {
        _price.reset();
        platform::log_warnf("{}: -------------------PayPalRdmItem Count {}", kRedeemTag, items ? items->size() : 0);
    }
    if (auto* b = button_of(node().find("redeemBtn"))) b->set_interactable(_price.has_value() && _result.canShow);
}

// An amount that may not be shown is passed as 0, which CheckExchange turns into NoReward. Balance
// and account are read at each call, while price and amount are those of the last Refresh.
ExchangeCheck RedeemBTCBtn::Check() const {
    return CheckExchange(_price, _result.canShow ? _result.value : 0, RdmNS::RdmApi::GetCash("PayPal"),
                         PlayerPrefs::GetString("PayPalCashOutEMail1"), PlayerPrefs::GetString("PayPalCashOutEMail2"),
                         _inFlight);
}

// Sends the order if the check allows it and returns the check's answer, which lets the driver see
// why a tap did nothing. Lacking balance or account gives the player a tip, a missing tier or
// amount goes to the log, and Busy stays silent.
ExchangeCheck RedeemBTCBtn::OnClick() {
    PlayButtonSound();
    if (!_read) Refresh();
    const ExchangeCheck c = Check();
    switch (c) {
        case ExchangeCheck::Ok: break;
        case ExchangeCheck::NotEnough: tip("Have not reach the goal yet."); return c;
        case ExchangeCheck::NoAccount: tip("Bind your PayPal account first."); return c;
        case ExchangeCheck::NoTier:
        case ExchangeCheck::NoReward:
            platform::log_warnf("{} {}: tier {} cannot be bought ({})", kRedeemTag, node().path(), _index, ToString(c));
            return c;
        case ExchangeCheck::Busy: return c;
    }
    // The list is fetched again and tested again, as the check looked at the stored _price and not
    // at the list. The item is copied, so the order does not lean on the list afterwards.
    const std::vector<RdmNS::RdmItem>* items = RdmNS::RdmApi::GetAllItems("PayPal");
    if (!items || items->size() <= static_cast<size_t>(ExchangeItemIndex(_index))) return ExchangeCheck::NoTier;
    const RdmNS::RdmItem tier = (*items)[static_cast<size_t>(ExchangeItemIndex(_index))];
    // Raised before the order is sent: a tap while the answer is pending gets Busy, and Accepted
    // does nothing without it. A failed answer lowers it, so the player can try again.
    _inFlight = true;
    platform::Ref<RedeemBTCBtn> self(this);
    RdmNS::RdmApi::SendReviewByItem(
        PlayerPrefs::GetString("PayPalCashOutEMail1"), PlayerPrefs::GetString("PayPalCashOutEMail2"), tier,
        [self](const std::string& reviewId, int32_t) {
            platform::log_infof("{}: review {} accepted", kRedeemTag, reviewId);
            if (RedeemBTCBtn* b = self.get()) b->Accepted();
            CashOutManager::Post(CashOutInfo::RefreshCash);
        },
        [self](int64_t code, const std::string& msg) {
            platform::log_warnf("{}: the exchange review failed ({}): {}; no bitcoin credited", kRedeemTag, code, msg);
            if (RedeemBTCBtn* b = self.get()) b->_inFlight = false;
        },
        // The bitcoin travels with the order: the client pays it in the settlement that deducts the
        // PayPal price, also when the answer only comes in a later run (this callback is gone then).
        {RdmNS::ReviewCredit{kBtcCurrency, _result.value, _result.coinRuleType}});
    return c;
}

// Closes the order in flight and counts it. The flag and counter are settled before the coin is
// considered, so a missing target skips the flight without leaving the button busy.
void RedeemBTCBtn::Accepted() {
    if (!_inFlight) return;  // an answer after the first one pays nothing
    _inFlight = false;
    ++_credited;
    // The server accepted the PayPal tier: the client deducted it and credited the bitcoin in the same
    // settlement. The coin flight is decoration.
    platform::Node* target = nullptr;
    if (CashOutView* h = hub()) target = h->node().find_descendant("btcBtn");
    platform::Node* from = node().parent();
    if (!target || !from) return;
    platform::Node& coin = from->create_child("ExchangeCoin");
    coin.set_world_position(node().world_position());
    coin.set_size({64, 64});
    coin.add<platform::Image>().set_picture(CashOutSmallView::CoinPicture(kBtcCurrency));
    platform::Ref<platform::Node> ref(&coin);
    platform::TweenDef fly;
    fly.duration = 0.6;
    fly.ease = platform::Ease::InQuad;
    // The coin removes itself on landing and asks for another refresh, so the shown balance is
    // renewed when the flight ends and not just when the answer came.
    fly.on_complete = [ref] {
        if (platform::Node* n = ref.get()) n->destroy();
        CashOutManager::Post(CashOutInfo::RefreshCash);
    };
    tweens().move(coin, target->world_position(), fly);
}

}  // namespace Velmora::CashOut

// --- driver queries --------------------------------------------------------------------------------

namespace Velmora::CashOut {

namespace {

using Json = platform::Automation::Json;

// The first argument as a whole number (-1 when absent or not a number).
int index_arg(const Json& args) {
    // A number written as a float, such as 2.0, is not an integer to the JSON type and gives -1 as
    // well.
    if (!args.is_array() || args.empty() || !args[0].is_number_integer()) return -1;
    return args[0].get<int>();
}

BTC_MiningView* mining_view() { return platform::AppContext::current().tree().find_first<BTC_MiningView>(); }

// Looks under both the persistent and the scene root and leaves out buttons being destroyed.
// Sorting by tier index makes the answer independent of the order in the tree.
std::vector<RedeemBTCBtn*> exchange_buttons() {
    std::vector<RedeemBTCBtn*> out;
    platform::SceneTree& tree = platform::AppContext::current().tree();
    for (platform::Node* root : {&tree.persistent_root(), &tree.scene_root()})
        for (RedeemBTCBtn* b : root->get_all_in_children<RedeemBTCBtn>(true))
            if (!b->destroying()) out.push_back(b);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->Index() < b->Index(); });
    return out;
}

// Without a view the answer holds just count and built, so a reader has to test built before using
// the other keys.
Json mining_json() {
    Json out{{"count", BubbleStore::Count()}};
    BTC_MiningView* v = mining_view();
    out["built"] = v != nullptr;
    if (!v) return out;
    out["path"] = v->node().path();
    out["init"] = v->IsInit();
    out["showing"] = v->node().active_in_hierarchy();
    out["advertBusy"] = v->Gate().Pending();
    out["claimsAsked"] = v->ClaimsAsked();
    auto* mb = button_of(v->MiningBtn());
    out["miningInteractable"] = mb && mb->interactable();
    Json bubbles = Json::array();
    int shown = 0, sum = 0;
    for (size_t i = 0; i < v->Bubbles().size(); ++i) {
        const BTC_Bubble* b = v->Bubbles()[i];
        const platform::Vec3 p = b->node().local_position();
        const platform::Vec3 w = b->node().world_position();
        bubbles.push_back({{"index", i},
                           {"shown", b->Shown()},
                           {"multiple", b->Tap().Multiple()},
                           {"taken", b->Tap().Taken()},
                           {"value", b->Value()},
                           {"shaking", b->Shaking()},
                           {"coins", b->CoinsDropped()},
                           {"x", p.x},
                           {"y", p.y},
                           {"worldX", w.x},
                           {"worldY", w.y},
                           {"scale", b->node().local_scale().x}});
        // A bubble in mid-payout is still shown but already taken, so it is left out here. Tapping
        // a bubble of 3 thus lowers openSum by 3 at once, in step with the stored count.
        if (b->Shown() && b->Tap().Open()) {
            ++shown;
            sum += b->Tap().Multiple();
        }
    }
    out["bubbles"] = std::move(bubbles);
    out["open"] = shown;
    out["openSum"] = sum;
    if (BTC_Pickaxe* p = v->Pickaxe())
        out["pickaxe"] = {{"mining", p->Mining()}, {"hits", p->Hits()}, {"fragments", p->Fragments()},
                          {"angle", p->node().local_euler().z}};
    return out;
}

Json exchange_json() {
    Json out = Json::array();
    for (RedeemBTCBtn* b : exchange_buttons()) {
        auto* btn = button_of(b->node().find("redeemBtn"));
        out.push_back({{"index", b->Index()},
                       {"path", b->node().path()},
                       {"price", b->Price() ? Json(*b->Price()) : Json(nullptr)},
                       {"btc", b->Reward()},
                       {"check", ToString(b->Check())},
                       {"inFlight", b->InFlight()},
                       {"credited", b->Credited()},
                       {"interactable", btn && btn->interactable()}});
    }
    return out;
}

}  // namespace

// Registers queries that read the page's state or act on it through the buttons' own methods, so
// taps from the driver meet the same guards as those of a player. A request that cannot be carried
// out throws AutomationError.
void install_mining_queries(platform::Automation& automation) {
    automation.add_query("btc.mining", [](const Json&) { return mining_json(); });
    automation.add_query("btc.tapBubble", [](const Json& args) {
        BTC_MiningView* v = mining_view();
        const int i = index_arg(args);
        if (!v) throw platform::AutomationError("the mining view is not built");
        if (i < 0 || static_cast<size_t>(i) >= v->Bubbles().size()) throw platform::AutomationError("no such bubble");
        // The store is lowered inside OnClick before it returns, so the difference is the number
        // just taken; a tap that is ignored gives 0.
        const int before = BubbleStore::Count();
        v->Bubbles()[static_cast<size_t>(i)]->OnClick();
        return Json{{"taken", before - BubbleStore::Count()}};
    });
    automation.add_query("btc.mine", [](const Json&) {
        BTC_MiningView* v = mining_view();
        if (!v || !v->node().active_in_hierarchy()) throw platform::AutomationError("the mining view is not shown");
        v->OnClickMining();
        // Read right after the click: true while the advert has yet to answer, false when the
        // request ended at once, as it does without an advert hook.
        return Json{{"advertBusy", v->Gate().Pending()}};
    });
    automation.add_query("btc.exchange", [](const Json&) { return exchange_json(); });
    automation.add_query("btc.exchangeTap", [](const Json& args) {
        const int i = index_arg(args);
        // The first button with this index answers. credited counts accepted orders so far; an
        // order whose answer is still pending is not in it yet.
        for (RedeemBTCBtn* b : exchange_buttons())
            if (b->Index() == i) return Json{{"check", ToString(b->OnClick())}, {"credited", b->Credited()}};
        throw platform::AutomationError("no such exchange tier");
    });
}

}  // namespace Velmora::CashOut
