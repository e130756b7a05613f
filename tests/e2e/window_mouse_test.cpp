// A person's game in a real window with a real mouse. The test runs an X server of its own (Xvfb),
// starts the game's automation driver with a window on it, and moves and clicks the X pointer
// through the XTest extension: the events go through the X server and SDL's event queue into the
// game, as a mouse's would. The driver only moves time (`step`) and observes (`node`, queries); its
// `pointer` and `tap` commands are never used here.
//
// Without Xvfb or XTest the tests fail and say what is missing (scripts/setup installs both); they
// are skipped only when VELMORA_NO_X is set.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game_start.hpp"

#ifdef VELMORA_HAVE_XTEST
#include <SDL.h>
#include <SDL_image.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/x_server.hpp"
#endif

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::TempDir;

namespace {

constexpr const char* kClock = "2026-05-01 08:00:00";

// Where the pictures of a run go: VELMORA_TEST_ARTIFACTS when set (to look at them), else the test's
// own temporary folder.
std::filesystem::path artifact_dir(const TempDir& dir) {
    const char* a = std::getenv("VELMORA_TEST_ARTIFACTS");
    if (!a || !*a) return dir.path();
    std::filesystem::create_directories(a);
    return a;
}

// Without a display server the windowed driver is the headless one, and says so. Needs no X.
TEST(WindowMouseTest, WithoutADisplayTheDriverRunsHeadlessAndSaysSo) {
    TempDir dir;
    GameProcess game({"--automation", "--data-dir", dir.path().string(), "--seed", "7", "--clock", kClock},
                     {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    auto step = game.send({{"cmd", "step"}, {"frames", 3}});
    ASSERT_EQ(step["ok"], true) << step.dump();
    EXPECT_EQ(step["frame"], 3);
    auto window = game.send({{"cmd", "query"}, {"name", "display.window"}});
    EXPECT_EQ(window["value"], (ordered_json{{"open", false}}));
    auto log = game.send({{"cmd", "log"}, {"contains", "no display"}});
    ASSERT_EQ(log["lines"].size(), 1u) << log.dump();
    EXPECT_NE(log["lines"][0]["text"].get<std::string>().find("runs headless"), std::string::npos);
    // A restart keeps to the decision instead of trying, and logging, again.
    EXPECT_EQ(game.send({{"cmd", "restart"}})["ok"], true);
    EXPECT_EQ(game.send({{"cmd", "query"}, {"name", "display.window"}})["value"]["open"], false);
    EXPECT_TRUE(game.send({{"cmd", "log"}, {"contains", "no display"}})["lines"].empty());
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}

// The queries a pointer script places itself with: their answers headless, and clear failures for
// bad arguments.
TEST(WindowMouseTest, PlacementQueriesHeadless) {
    TempDir dir;
    GameProcess game(e2e::game_args(dir, kClock, 7));
    game.send({{"cmd", "step"}, {"frames", 30}});
    auto value = [&](const char* name, ordered_json args) {
        auto r = game.send({{"cmd", "query"}, {"name", name}, {"args", std::move(args)}});
        EXPECT_EQ(r["ok"], true) << name << " " << r.dump();
        return r["value"];
    };
    EXPECT_EQ(value("display.window", ordered_json::array()), (ordered_json{{"open", false}}));
    // The Play button is drawn centred on the canvas; `tap` presses the same centre.
    auto play = value("ui.rect", {"OV_StartupView/all/StartBtn"});
    EXPECT_NEAR(play["center"][0].get<double>(), 360.0, 0.5);
    EXPECT_NEAR(play["rect"][0].get<double>() + play["rect"][2].get<double>() / 2, 360.0, 0.5);
    EXPECT_EQ(play["visible"], true);
    auto tap = game.send({{"cmd", "tap"}, {"path", "OV_StartupView/all/StartBtn"}});
    EXPECT_EQ(tap["reached"], true) << tap.dump();
    EXPECT_EQ(value("ui.rect", {"OV_PauseView/all/BtnResume"})["visible"], false) << "hidden nodes have a place too";
    // The table's centre is the canvas's; a tap leaves nothing held.
    EXPECT_EQ(value("camera.worldToCanvas", {0, 0}), (ordered_json{360.0, 667.0}));
    EXPECT_EQ(value("camera.worldToCanvas", {0, 0, 3}), (ordered_json{360.0, 667.0})) << "depth does not move a point";
    auto pointer = value("pointer.state", ordered_json::array());
    EXPECT_EQ(pointer["held"], false);
    EXPECT_EQ(pointer["target"], nullptr);
    struct Bad {
        const char* name;
        ordered_json args;
        const char* says;
    } bad[] = {
        {"ui.rect", ordered_json::array(), "path"},
        {"ui.rect", {42}, "path"},
        {"ui.rect", {"No/Such/Node"}, "No/Such/Node"},
        {"camera.worldToCanvas", {1}, "world point"},
        {"camera.worldToCanvas", {1, "2"}, "world point"},
        {"camera.worldToCanvas", {1, 2, 3, 4}, "world point"},
        {"camera.worldToCanvas", {1e300, 0}, "range"},
    };
    for (const auto& c : bad) {
        auto r = game.send({{"cmd", "query"}, {"name", c.name}, {"args", c.args}});
        EXPECT_EQ(r["ok"], false) << c.name << " " << c.args.dump();
        EXPECT_NE(r.value("error", "").find(c.says), std::string::npos) << r.dump();
    }
    EXPECT_EQ(game.send({{"cmd", "step"}})["ok"], true) << "the driver goes on after bad queries";
}

#ifndef VELMORA_HAVE_XTEST

TEST(WindowMouseTest, NeedsXTest) {
    if (std::getenv("VELMORA_NO_X")) GTEST_SKIP() << "VELMORA_NO_X is set";
    FAIL() << "this build has no XTest: libxtst-dev was missing when CMake ran (scripts/setup installs it); "
              "set VELMORA_NO_X to skip the real-pointer tests";
}

#else

struct Point {
    float x = 0, y = 0;
};

float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

Point point(const ordered_json& xy) { return {xy.at(0).get<float>(), xy.at(1).get<float>()}; }

// The environment of a game with a window on the private X server. Under LeakSanitizer the leak that
// SDL's X11 driver leaves in libdbus at exit is suppressed (see the suppressions file).
std::vector<std::string> window_env(const testing_support::XServer& x) {
    std::vector<std::string> env{"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY"};
#ifdef VELMORA_LSAN_SUPPRESSIONS
    const char* lsan = std::getenv("LSAN_OPTIONS");
    std::string options = lsan && *lsan ? std::string(lsan) + ":" : std::string();
    env.push_back("LSAN_OPTIONS=" + options + "suppressions=" VELMORA_LSAN_SUPPRESSIONS);
#endif
    return env;
}

// The game on the private X server, played through the X pointer. Protocol failures (a reply that is
// not ok, a pointer event the game never sees) throw: the test stops there with the reason.
class WindowedGame {
public:
    WindowedGame(const testing_support::XServer& x, const TempDir& dir)
        : x_(x),
          game_({"--automation", "--data-dir", dir.path().string(), "--seed", "7", "--clock", kClock},
                window_env(x)) {}

    ordered_json send(const ordered_json& request) {
        ordered_json reply = game_.send(request);
        if (reply["ok"] != true) throw std::runtime_error(request.dump() + " -> " + reply.dump());
        return reply;
    }
    ordered_json query(const std::string& name, ordered_json args = ordered_json::array()) {
        return send({{"cmd", "query"}, {"name", name}, {"args", std::move(args)}})["value"];
    }
    double step(int frames = 1) { return send({{"cmd", "step"}, {"frames", frames}})["time"].get<double>(); }
    bool visible(const std::string& path) {
        auto n = send({{"cmd", "node"}, {"path", path}});
        return n["exists"] == true && n["visible"] == true;
    }
    bool exists(const std::string& path) { return send({{"cmd", "node"}, {"path", path}})["exists"] == true; }
    Point center(const std::string& path) { return point(query("ui.rect", {path})["center"]); }
    ordered_json level() { return query("level.current"); }
    float arm_angle() { return query("level.arm")["angle"].get<float>(); }
    Point cue_ball() {
        for (const auto& b : query("level.balls"))
            if (b["main"] == true) return point(query("camera.worldToCanvas", {b["position"][0], b["position"][1]}));
        throw std::runtime_error("the level has no cue ball");
    }

    /// Reads where the window and its canvas are on the X screen (again after a restart).
    ordered_json refresh_window() {
        ordered_json w = query("display.window");
        if (w["open"] != true) throw std::runtime_error("the game opened no window: " + w.dump());
        origin_ = {w["position"][0].get<float>() + w["canvas"][0].get<float>(),
                   w["position"][1].get<float>() + w["canvas"][1].get<float>()};
        scale_ = w["scale"].get<float>();
        if (!(scale_ > 0)) throw std::runtime_error("the window reports no canvas: " + w.dump());
        return w;
    }
    /// The X screen pixel where a canvas point is shown.
    std::pair<int, int> screen_of(Point canvas) const {
        return {static_cast<int>(std::lround(origin_.x + canvas.x * scale_)),
                static_cast<int>(std::lround(origin_.y + canvas.y * scale_))};
    }

    /// Steps one frame at a time until `done`; false when it did not happen within `frames` frames.
    template <class Fn>
    bool step_until(Fn&& done, int frames) {
        for (int i = 0; i < frames; ++i) {
            step();
            if (done()) return true;
        }
        return false;
    }

    /// Moves the X pointer over a canvas point and steps until the game has seen it there.
    void move(Point canvas) {
        auto [sx, sy] = screen_of(canvas);
        if (last_screen_ && last_screen_->first == sx && last_screen_->second == sy) return;  // no motion to see
        x_.move_pointer(sx, sy);
        last_screen_ = {sx, sy};
        // One screen pixel is 1 / scale canvas pixels; SDL also rounds the mapped position.
        float tolerance = 1.0f / scale_ + 1.0f;
        if (!step_until([&] { return distance(point(query("pointer.state")["position"]), canvas) <= tolerance; }, 30))
            throw std::runtime_error(describe("the game never saw the pointer at canvas", canvas) + ", screen " +
                                     std::to_string(sx) + "," + std::to_string(sy) + "; it reports " +
                                     query("pointer.state").dump());
    }
    /// Presses or releases the left button and steps until the game has seen it.
    void button(bool down) {
        x_.left_button(down);
        if (!step_until([&] { return query("pointer.state")["held"] == down; }, 30))
            throw std::runtime_error(std::string("the game never saw the button go ") + (down ? "down" : "up"));
    }
    void click(Point canvas) {
        move(canvas);
        button(true);
        button(false);
    }
    void click(const std::string& path) {
        if (!visible(path)) throw std::runtime_error("cannot click the hidden node " + path);
        click(center(path));
    }
    /// Presses at `from`, moves to `to` in `steps` samples (a frame or more each) and lets go there;
    /// `each` runs after every sample.
    template <class Fn>
    void drag(Point from, Point to, int steps, Fn&& each) {
        move(from);
        button(true);
        for (int i = 1; i <= steps; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(steps);
            move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
            each(i);
        }
        button(false);
    }

    GameProcess& process() { return game_; }

private:
    static std::string describe(const char* what, Point p) {
        return std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y);
    }

    const testing_support::XServer& x_;
    GameProcess game_;
    Point origin_{};
    float scale_ = 0;
    std::optional<std::pair<int, int>> last_screen_;
};

// The private X server of one test, or the reason there is none.
std::unique_ptr<testing_support::XServer> start_x(std::string& error) {
    auto x = testing_support::XServer::start(error);
    if (!x) error += "; set VELMORA_NO_X to skip the real-pointer tests";
    return x;
}

#define START_X_OR_FAIL(var)                                                  \
    if (std::getenv("VELMORA_NO_X")) GTEST_SKIP() << "VELMORA_NO_X is set";   \
    std::string x_error;                                                      \
    auto var = start_x(x_error);                                              \
    ASSERT_TRUE(var) << x_error

// Pulls a power slider's handle down by `power` of its track and lets go.
void pull_slider(WindowedGame& g, const std::string& slider, float power, std::vector<float>* values = nullptr) {
    // The handle rests on the top end of the track and only the track takes the press: grab the
    // handle where it overlaps the track.
    Point handle = g.center(slider + "/HandleArea/Handle");
    ordered_json track = g.query("ui.rect", {slider})["rect"];
    float top = track[1].get<float>(), length = track[3].get<float>();
    handle.y = std::max(handle.y, top + 6);
    g.drag(handle, {handle.x, top + power * length}, 8, [&](int) {
        if (values) values->push_back(g.send({{"cmd", "node"}, {"path", slider}})["value"].get<float>());
    });
}

// Steps until the shot is over (or the level-end view is up); false when it is not within `max_frames`.
/// The first PayPal claim of a run leads into the cash-out walkthrough, a mask over the whole screen
/// that only its PayPal button gets through (tested with the cash-out manager); these tests are about
/// the table and its views, so it counts as already seen.
void keep_the_cash_out_guide_away(WindowedGame& g) {
    g.send({{"cmd", "store.set"}, {"key", "CashOutNewGuide"}, {"type", "int"}, {"value", 2}});
}

/// A pocketed ball in cash-out mode opens the cash claim view a second later, above the table; a
/// player takes it with its claim button (after the advert when the rule asks for one) and the view
/// goes once the coins have flown. Waits up to `frames` for one to open; false when none did.
bool take_claim_with_the_mouse(WindowedGame& g, int frames = 90) {
    auto showing = [&] { return g.query("claim.cash")["showing"] == true; };
    if (!showing() && !g.step_until(showing, frames)) return false;
    ordered_json claim = g.query("claim.cash");
    const std::string currency = claim["currency"].get<std::string>();
    const std::string panel = currency == "Amazon" ? "AmazonReceive" : currency == "BTC" ? "BtcReceive" : "PayPalReceive";
    const std::string button = claim["needsAdvert"] == true ? "AdRedeem" : "Redeem";
    g.click(claim["path"].get<std::string>() + "/" + panel + "/" + button);
    // The desktop advert runs 15 s of game time; then the coin-fly.
    EXPECT_TRUE(g.step_until([&] { return !showing(); }, 60 * 30)) << "the claim view stayed after its claim button";
    EXPECT_EQ(g.query("claim.cash")["ended"], "collected") << g.query("claim.cash").dump();
    return true;
}

bool wait_for_rest(WindowedGame& g, int max_frames) {
    for (int f = 0; f < max_frames; f += 5) {
        g.step(5);
        if (g.query("hud.state")["settlement"]["visible"] == true) return true;
        if (g.level()["shooting"] == false) return true;
    }
    return false;
}

// A picture as RGBA bytes, row after row: the X screen (what a person sees) or a PNG file.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    SDL_Color at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
    bool save_png(const std::filesystem::path& file) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888);
        if (!s) return false;
        bool ok = IMG_SavePNG(s, file.c_str()) == 0;
        SDL_FreeSurface(s);
        return ok;
    }
};

Picture grab_screen(::Display* dpy) {
    Picture p;
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, testing_support::XServer::kWidth,
                            testing_support::XServer::kHeight, AllPlanes, ZPixmap);
    if (!img) return p;
    p.width = img->width;
    p.height = img->height;
    p.rgba.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            unsigned long px = XGetPixel(img, x, y);
            size_t i = (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4;
            p.rgba[i] = static_cast<uint8_t>((px & img->red_mask) >> 16);
            p.rgba[i + 1] = static_cast<uint8_t>((px & img->green_mask) >> 8);
            p.rgba[i + 2] = static_cast<uint8_t>(px & img->blue_mask);
            p.rgba[i + 3] = 255;
        }
    XDestroyImage(img);
    return p;
}

Picture load_png(const std::filesystem::path& file) {
    Picture p;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return p;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    if (!s) return p;
    p.width = s->w;
    p.height = s->h;
    p.rgba.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
    for (int y = 0; y < p.height; ++y)
        std::copy_n(static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch, p.width * 4,
                    p.rgba.data() + static_cast<ptrdiff_t>(y) * p.width * 4);
    SDL_FreeSurface(s);
    return p;
}

// Clicks the start overlay's Play button and waits until the overlay has gone.
void start_playing(WindowedGame& g) {
    ASSERT_TRUE(g.visible("OV_StartupView/all/StartBtn"));
    g.click("OV_StartupView/all/StartBtn");
    EXPECT_TRUE(g.step_until([&] { return g.query("hud.state")["startupVisible"] == false; }, 120))
        << "the start overlay stays after Play";
}

// Plays from the start overlay until the cash-out feature opens, with the new-player walkthrough
// counted as seen.
void play_until_the_feature_opens(WindowedGame& g) {
    g.step(30);
    g.refresh_window();
    ASSERT_NO_FATAL_FAILURE(start_playing(g));
    ASSERT_TRUE(g.step_until([&] { return g.query("cashout.open") == true; }, 300));
    keep_the_cash_out_guide_away(g);
}

// The same, with the PayPal page's introduction also counted as seen.
void play_with_the_feature_open(WindowedGame& g) {
    ASSERT_NO_FATAL_FAILURE(play_until_the_feature_opens(g));
    g.send({{"cmd", "store.set"}, {"key", "CashOutPaypalView"}, {"type", "int"}, {"value", 1}});
}

// Compares what the X screen shows with the driver's picture of the same frame, and keeps both
// pictures (see artifact_dir).
void expect_window_shows_the_frame(WindowedGame& g, const testing_support::XServer& x, const std::filesystem::path& out) {
    g.send({{"cmd", "screenshot"}, {"file", (out / "window_mouse_driver.png").string()}});
    Picture screen = grab_screen(x.connection());
    ASSERT_GT(screen.width, 0) << "XGetImage failed";
    EXPECT_TRUE(screen.save_png(out / "window_mouse_xscreen.png")) << IMG_GetError();
    Picture frame = load_png(out / "window_mouse_driver.png");
    ASSERT_EQ(frame.width, 720) << IMG_GetError();
    // A grid over the canvas; a few points on edges, where scaling blends colours, may differ.
    int same = 0, total = 0;
    for (int cy = 20; cy < 1334; cy += 30)
        for (int cx = 15; cx < 720; cx += 30) {
            auto [sx, sy] = g.screen_of({static_cast<float>(cx), static_cast<float>(cy)});
            SDL_Color a = frame.at(cx, cy), b = screen.at(sx, sy);
            int diff = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            same += diff <= 40;
            ++total;
        }
    EXPECT_GT(same, total * 8 / 10) << same << " of " << total << " sample points agree";
    // And the frame is a picture, not an empty canvas.
    SDL_Color corner = frame.at(5, 5);
    int differing = 0;
    for (int cy = 0; cy < 1334; cy += 50)
        for (int cx = 0; cx < 720; cx += 50) {
            SDL_Color c = frame.at(cx, cy);
            differing += c.r != corner.r || c.g != corner.g || c.b != corner.b;
        }
    EXPECT_GT(differing, 50) << "the frame is nearly one colour";
}

// A first session, all with the mouse: the start overlay, the level-1 tutorial (turning the cue,
// then its own power slider) and the pause view's buttons.
TEST(WindowMouseTest, FirstSessionTutorialAndPauseViewWithTheMouse) {
    START_X_OR_FAIL(x);
    TempDir dir;
    WindowedGame g(*x, dir);
    g.step(30);
    ordered_json window = g.refresh_window();
    // The window lies on the screen and shows the whole canvas, letterboxed in its client area.
    EXPECT_GE(window["position"][0].get<int>(), 0);
    EXPECT_LE(window["position"][0].get<int>() + window["size"][0].get<int>(), testing_support::XServer::kWidth);
    EXPECT_LE(window["position"][1].get<int>() + window["size"][1].get<int>(), testing_support::XServer::kHeight);
    EXPECT_NEAR(window["canvas"][2].get<float>() / window["canvas"][3].get<float>(), 720.0 / 1334.0, 0.01);
    keep_the_cash_out_guide_away(g);
    start_playing(g);
    ASSERT_EQ(g.level()["index"], 0);
    ordered_json balls_at_start = g.query("level.balls");

    {
        SCOPED_TRACE("turning the cue");
        ASSERT_TRUE(g.exists("OV_UI/Guide/OV_Guide")) << "a first start shows the turning tutorial";
        // Round the cue ball, counter-clockwise in 6° steps from straight below it: the arm turns with
        // the pointer's angle around it, so each sample turns it by about 6° (a pointer mapped wrongly
        // onto the canvas would show here as uneven or missing turns).
        Point cue = g.cue_ball();
        const float radius = 150;
        auto on_circle = [&](float deg) {
            float r = deg * 3.14159265f / 180.0f;
            return Point{cue.x + radius * std::cos(r), cue.y - radius * std::sin(r)};
        };
        float previous = g.arm_angle();
        g.move(on_circle(-90));
        g.button(true);
        bool completed = false;
        for (int i = 1; i <= 60 && !completed; ++i) {
            g.move(on_circle(-90 + 6.0f * static_cast<float>(i)));
            float angle = g.arm_angle();
            completed = !g.exists("OV_UI/Guide/OV_Guide");
            if (!completed) {
                float turned = std::fmod(angle - previous + 360.0f, 360.0f);
                EXPECT_NEAR(turned, 6.0f, 2.0f) << "sample " << i << ": " << previous << "° -> " << angle << "°";
            }
            previous = angle;
        }
        g.button(false);
        ASSERT_TRUE(completed) << "the tutorial never saw the cue in its window; the arm is at " << g.arm_angle();
        // The tutorial snaps the cue to its target and hands over to the shooting tutorial.
        EXPECT_NEAR(g.arm_angle(), 203.0f, 0.01f);
        ASSERT_TRUE(g.exists("OV_UI/Guide/GuideShot"));
    }
    {
        SCOPED_TRACE("the tutorial's power slider");
        std::vector<float> values;
        ASSERT_EQ(g.level()["shooting"], false);
        pull_slider(g, "OV_UI/Guide/GuideShot/Slider/slider", 0.8f, &values);
        ASSERT_EQ(values.size(), 8u);
        EXPECT_GT(values.front(), 0.0f);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << "the value follows the handle down";
        EXPECT_GT(values.back(), 0.6f);
        // The release shoots: the tutorial goes, the HUD's own slider comes, and the cue ball runs.
        EXPECT_EQ(g.level()["shooting"], true);
        EXPECT_FALSE(g.exists("OV_UI/Guide/GuideShot"));
        EXPECT_TRUE(g.visible("OV_UI/Slider/slider"));
        bool moved = g.step_until([&] {
            for (const auto& b : g.query("level.balls"))
                if (b["main"] == true) return b["moving"] == true;
            return false;
        }, 30);
        EXPECT_TRUE(moved);
        ASSERT_TRUE(wait_for_rest(g, 60 * 60)) << "the shot did not come to rest within a minute";
        EXPECT_NE(g.query("level.balls"), balls_at_start);
        take_claim_with_the_mouse(g);
    }
    {
        SCOPED_TRACE("the pause view");
        auto paused = [&] { return g.query("hud.state")["pauseVisible"] == true; };
        g.click("OV_UI/SettingBtn");
        EXPECT_TRUE(paused());
        g.click("OV_PauseView/all/BtnResume");
        EXPECT_TRUE(g.step_until([&] { return !paused(); }, 60)) << "Continue closes the view";
        EXPECT_EQ(g.level()["index"], 0) << "Continue changes nothing";
        g.click("OV_UI/SettingBtn");
        ASSERT_TRUE(paused());
        g.click("OV_PauseView/all/BtnReplay");
        EXPECT_TRUE(g.step_until([&] { return !paused(); }, 60)) << "Replay closes the view";
        // Replay runs the level end without advancing: the same level is laid out afresh.
        EXPECT_TRUE(g.step_until([&] { return g.query("level.balls") == balls_at_start; }, 120));
        EXPECT_EQ(g.level()["index"], 0);
    }
    EXPECT_EQ(g.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(g.process().wait(), 0);
}

// A level played to its end with the mouse alone, its settlement view's button, and the next level.
TEST(WindowMouseTest, ALevelPlayedToItsEndWithTheMouse) {
    START_X_OR_FAIL(x);
    TempDir dir;
    WindowedGame g(*x, dir);
    // From the third level on the cue aims by itself; skip the tutorials and start there.
    g.send({{"cmd", "store.set"}, {"key", "OrvaneLevel"}, {"type", "int"}, {"value", 2}});
    g.send({{"cmd", "store.set"}, {"key", "Guide"}, {"type", "int"}, {"value", 3}});
    g.send({{"cmd", "restart"}});
    g.step(30);
    g.refresh_window();  // the restarted game has a window of its own
    // This level end is about the settlement view: the rating prompt (asked for on at most five
    // runs, and drawn above the level-end view) is used up beforehand.
    g.send({{"cmd", "store.set"}, {"key", "VelmoraAskForReviewNowNum"}, {"type", "int"}, {"value", 5}});
    keep_the_cash_out_guide_away(g);
    start_playing(g);
    ASSERT_EQ(g.level()["index"], 2);
    size_t balls = g.level()["balls"].get<size_t>();
    double shown_at = -1;
    int claims = 0;
    for (int shot = 1; shot <= 25 && shown_at < 0; ++shot) {
        ASSERT_TRUE(g.step_until([&] { return g.query("level.arm")["shown"] == true; }, 120))
            << "the cue arm did not come back before shot " << shot;
        if (shot > 1) claims += take_claim_with_the_mouse(g);
        pull_slider(g, "OV_UI/Slider/slider", 0.5f);
        ASSERT_EQ(g.level()["shooting"], true) << "shot " << shot << " did not start";
        if (shot == 1) {
            // Mid-game, balls rolling: the window must show the game's frame.
            g.step(20);
            expect_window_shows_the_frame(g, *x, artifact_dir(dir));
        }
        // Five frames at a time, so the settlement view is caught well before it hands over by itself.
        for (int f = 0; f < 60 * 60 && shown_at < 0; f += 5) {
            double t = g.step(5);
            if (g.query("hud.state")["settlement"]["visible"] == true)
                shown_at = t;
            else if (g.level()["shooting"] == false)
                break;
        }
    }
    ASSERT_GE(shown_at, 0) << "the level was not cleared in 25 shots; " << g.level().dump();
    EXPECT_GT(claims, 0) << "no claim view came up in cash-out mode (the level start's own claim at least)";
    EXPECT_LT(g.level()["balls"].get<size_t>(), balls);
    // The view hands over by itself after a moment; its button does it at once, on the release.
    g.move(g.center("OV_FastSettlementView/all/NextBtn"));
    g.button(true);
    ASSERT_EQ(g.level()["index"], 2) << "the view handed over before the click; it came too late to test the button";
    EXPECT_EQ(g.query("hud.state")["settlement"]["pending"], true);
    g.button(false);
    EXPECT_LT(g.step(0) - shown_at, 0.6);
    EXPECT_EQ(g.level()["index"], 3);
    EXPECT_EQ(g.query("hud.state")["settlement"]["pending"], false);
    EXPECT_EQ(g.query("hud.state")["level"], "4");
    EXPECT_EQ(g.send({{"cmd", "store.get"}, {"key", "OrvaneLevel"}})["value"], 3);
    EXPECT_EQ(g.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(g.process().wait(), 0);
}

// Closing the window ends the run, as `quit` does, once the command that saw it has answered.
// One withdrawal offer started in a window: the hub's PayPal button, the offer and the account
// entry with the mouse, the account typed on the keyboard.
TEST(WindowMouseTest, AWithdrawalOfferStartedWithTheMouseAndTheKeyboard) {
    START_X_OR_FAIL(x);
    TempDir dir;
    WindowedGame g(*x, dir);
    ASSERT_NO_FATAL_FAILURE(play_with_the_feature_open(g));
    g.send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_PayPal"}, {"type", "string"}, {"value", "12"}});
    const std::string page = "CashOutCanvas/PaypalView";
    g.click("CashOutCanvas/CashOutView/paypalBtn");
    ASSERT_TRUE(g.step_until([&] { return g.visible(page); }, 30));
    g.click(page + "/list/0");
    ASSERT_TRUE(g.step_until([&] { return g.visible(page + "/CurrencyCashView"); }, 30)) << "no account yet";
    for (const char* field : {"field1", "field2"}) {
        const std::string path = page + "/CurrencyCashView/" + field;
        g.click(path);
        ASSERT_TRUE(x->type_text("Me@Example.com"));
        ASSERT_TRUE(g.step_until([&] { return g.send({{"cmd", "node"}, {"path", path + "/Text"}})["text"] == "Me@Example.com"; }, 60))
            << g.send({{"cmd", "node"}, {"path", path + "/Text"}}).dump();
        x->press_return();
        g.step(3);
    }
    g.click(page + "/CurrencyCashView/redeemBtn");
    ASSERT_TRUE(g.step_until([&] { return g.query("cashout.offer", {"PayPal", 0})["cashOut"] == 2; }, 120))
        << g.query("cashout.offer", {"PayPal", 0}).dump();
    EXPECT_EQ(g.query("cashout.offer", {"PayPal", 0})["reviewsSent"], 1);
    EXPECT_TRUE(g.step_until([&] { return g.visible(page + "/CurrencyConditionView"); }, 30));
    EXPECT_FALSE(g.visible(page + "/CurrencyCashView"));
}

TEST(WindowMouseTest, ASignInDayClaimedWithTheMouse) {
    START_X_OR_FAIL(x);
    TempDir dir;
    WindowedGame g(*x, dir);
    ASSERT_NO_FATAL_FAILURE(play_until_the_feature_opens(g));
    const std::string view = "CashOutCanvas/SignView";
    g.click("CashOutCanvas/CashOutView/signBtn");
    ASSERT_TRUE(g.step_until([&] { return g.visible(view + "/all/claimBtn"); }, 60));
    g.step(30);  // the panel's opening
    ASSERT_EQ(g.query("sign.state", {"CashOut"})["claimableDay"], 1);
    const double before = g.query("rdm.cash", {"PayPal"}).get<double>();
    g.click(view + "/all/claimBtn");
    // The sign-in rule doubles after an advert; the single amount needs none.
    ASSERT_TRUE(g.step_until([&] { return g.query("claim.cash")["showing"] == true; }, 30));
    const std::string single = g.query("claim.cash")["path"].get<std::string>() + "/PayPalReceive/Single";
    ASSERT_TRUE(g.step_until([&] { return g.visible(single); }, 30));
    g.step(30);  // the panel grows in
    g.click(single);
    ASSERT_TRUE(g.step_until([&] { return g.query("claim.cash")["showing"] == false; }, 240));
    EXPECT_EQ(g.query("claim.cash")["ended"], "collected");
    ordered_json s = g.query("sign.state", {"CashOut"});
    EXPECT_EQ(s["dayIndex"], 1);
    EXPECT_EQ(s["days"][0]["claimedMark"], true);
    EXPECT_NEAR(g.query("rdm.cash", {"PayPal"}).get<double>() - before, g.query("claim.cash")["collected"].get<double>(), 1e-6);
    g.click(view + "/all/colseBtn");
    EXPECT_TRUE(g.step_until([&] { return !g.visible(view); }, 60));
}

// The mining view played with the mouse: the bitcoin page's mining button opens it, three stored
// bubbles fall onto the floor, a click on one takes it (the count drops once) and its coin pays the
// bitcoin balance; the close button hides the view and the bitcoin button goes home.
TEST(WindowMouseTest, BitcoinBubblesMinedWithTheMouse) {
    START_X_OR_FAIL(x);
    TempDir dir;
    WindowedGame g(*x, dir);
    ASSERT_NO_FATAL_FAILURE(play_with_the_feature_open(g));
    g.send({{"cmd", "store.set"}, {"key", "BTC_BubbleCount"}, {"type", "int"}, {"value", 3}});
    g.click("CashOutCanvas/CashOutView/btcBtn");
    ASSERT_TRUE(g.step_until([&] { return g.visible("CashOutCanvas/BTCView/CashOutMiningBtn"); }, 60));
    g.step(40);  // the page grows in
    g.click("CashOutCanvas/BTCView/CashOutMiningBtn");
    const std::string view = "CashOutCanvas/BTC_MiningView";
    ASSERT_TRUE(g.step_until([&] { return g.query("btc.mining")["showing"] == true; }, 30));
    g.step(150);  // they fall and come to rest
    ordered_json m = g.query("btc.mining");
    ASSERT_EQ(m["open"], 3) << m.dump();
    const double before = g.query("rdm.cash", {"BTC"}).get<double>();
    g.click(view + "/Area/Bubble1");
    g.step(2);
    EXPECT_EQ(g.query("btc.mining")["count"], 2);
    EXPECT_EQ(g.query("btc.mining")["bubbles"][1]["taken"], true);
    ASSERT_TRUE(g.step_until([&] { return g.query("rdm.cash", {"BTC"}).get<double>() > before; }, 300))
        << "the coin never paid";
    g.step(60);
    EXPECT_EQ(g.query("btc.mining")["count"], 2);
    g.click(view + "/closeBtn");
    ASSERT_TRUE(g.step_until([&] { return !g.visible(view); }, 30));
    EXPECT_TRUE(g.exists("CashOutCanvas/CashOutView/btcBtn"));
}

// The gift chest and the chest pick as a player meets them: the chest shows up on the main screen
// with its countdown, a click takes its claim, and (as the third claim) the pick deals its four
// chests; one is clicked, its advert plays, and its reward is paid once.
TEST(WindowMouseTest, TheChestsPlayedWithTheMouse) {
    START_X_OR_FAIL(x);
    TempDir dir;
    WindowedGame g(*x, dir);
    ASSERT_NO_FATAL_FAILURE(play_with_the_feature_open(g));
    g.send({{"cmd", "store.set"}, {"key", "CashOutChestPickClaims"}, {"type", "int"}, {"value", 2}});
    g.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
    const std::string chest = "CashOutCanvas/CashOutChestBtn/chest";
    ASSERT_TRUE(g.step_until([&] { return g.query("cashout.giftChest")["phase"] == "Shown"; }, 60 * 40))
        << g.query("cashout.giftChest").dump();
    const int left = g.query("cashout.giftChest")["timeLeft"];
    g.step(130);
    EXPECT_LT(g.query("cashout.giftChest")["timeLeft"].get<int>(), left) << "the countdown runs";
    ASSERT_TRUE(g.visible(chest));
    g.click(chest);
    ASSERT_TRUE(take_claim_with_the_mouse(g, 30)) << "the chest opened no claim";
    EXPECT_EQ(g.query("cashout.giftChest")["claimsCredited"], 1);

    const std::string pick = "CashOutCanvas/ReasureChestMrg";
    ASSERT_TRUE(g.step_until([&] { return g.query("cashout.chests")["phase"] == "Shuffled"; }, 60 * 10))
        << "the third claim deals the chest pick: " << g.query("cashout.chests").dump();
    g.step(40);  // the shuffle's slide is over
    ordered_json s = g.query("cashout.chests");
    int i = 0;
    while (i < 4 && s["chests"][i]["visible"] != true) ++i;
    ASSERT_LT(i, 4) << s.dump();
    const std::string currency = s["chests"][i]["currency"];
    const double value = s["chests"][i]["value"], before = g.query("rdm.cash", {currency}).get<double>();
    g.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
    g.click(pick + "/Chest" + std::to_string(i));
    // The advert counts down, then its close button ends it with the reward.
    ASSERT_TRUE(g.step_until([&] { return g.visible("DesktopAdvert/CloseBtn"); }, 60 * 5)) << "no advert after the pick";
    EXPECT_EQ(g.query("cashout.chests")["credits"], 0) << "nothing before the advert ends";
    g.click("DesktopAdvert/CloseBtn");
    ASSERT_TRUE(g.step_until([&] { return g.query("cashout.chests")["phase"] == "Revealed"; }, 60 * 5))
        << g.query("cashout.chests").dump();
    g.click(pick + "/Chest" + std::to_string(i));  // a second click on the open chest
    g.step(60 * 4);                                // the coin flies to the balance
    s = g.query("cashout.chests");
    EXPECT_EQ(s["credits"], 1) << s.dump();
    EXPECT_NEAR(g.query("rdm.cash", {currency}).get<double>(), before + value, 1e-6) << "paid once";
    ASSERT_TRUE(g.visible(pick + "/closeBtn"));
    g.click(pick + "/closeBtn");
    EXPECT_TRUE(g.step_until([&] { return !g.visible(pick); }, 30));
    EXPECT_NEAR(g.query("rdm.cash", {currency}).get<double>(), before + value, 1e-6);
}

// The iPhone prize wheel played with the mouse: the icon on the Amazon page opens the panel, the
// spin tab's button spins the free daily spin, the light walks to its prize, which is taken with the
// mouse (claim view or pop-up); a second press the same day asks for an advert.
TEST(WindowMouseTest, TheIphonePrizeWheelSpunWithTheMouse) {
    START_X_OR_FAIL(x);
    TempDir dir;
    WindowedGame g(*x, dir);
    ASSERT_NO_FATAL_FAILURE(play_with_the_feature_open(g));
    g.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
    g.click("CashOutCanvas/CashOutView/amazonBtn");
    ASSERT_TRUE(g.step_until([&] { return g.visible("CashOutCanvas/AmazonView/Iphone12View"); }, 60));
    g.step(40);  // the page grows in
    g.click("CashOutCanvas/AmazonView/Iphone12View");
    const std::string panel = "CashOutCanvas/Iphone12Panel";
    ASSERT_TRUE(g.step_until([&] { return g.query("iphone.panel")["shown"] == true; }, 30));
    g.step(10);
    g.click(panel + "/tabs/spin");
    ASSERT_TRUE(g.step_until([&] { return g.visible(panel + "/spin/spinBtn"); }, 30));
    ASSERT_EQ(g.query("iphone.panel")["wheel"]["free"], true);
    g.click(panel + "/spin/spinBtn");
    g.step(5);
    EXPECT_EQ(g.query("iphone.panel")["wheel"]["spinning"], true);
    ASSERT_TRUE(g.step_until([&] { return g.query("iphone.panel")["wheel"]["spins"] == 1; }, 60 * 10));
    ordered_json w = g.query("iphone.panel")["wheel"];
    const int position = (w["lights"].get<int>() - 1) % 8;
    EXPECT_EQ(w["lastImage"], position == 1 ? 6 : position == 6 ? 1 : position);
    g.step(5);
    ordered_json p = g.query("iphone.panel");
    if (p["popup"]["open"] == true) {
        const int credits = p["popup"]["credits"];
        ASSERT_TRUE(g.step_until([&] { return g.visible(panel + "/AdView/panel/watchAdBtn") || g.visible(panel + "/AdView/panel/noADBtn"); }, 30));
        g.step(20);  // the pop-up grows in
        g.click(g.visible(panel + "/AdView/panel/noADBtn") ? panel + "/AdView/panel/noADBtn" : panel + "/AdView/panel/watchAdBtn");
        ASSERT_TRUE(g.step_until([&] { return g.query("iphone.panel")["popup"]["credits"] == credits + 1; }, 60 * 8));
    } else {
        ordered_json claim = g.query("claim.cash");
        ASSERT_EQ(claim["showing"], true) << p.dump();
        const std::string cpanel = claim["currency"] == "Amazon" ? "AmazonReceive" : claim["currency"] == "BTC" ? "BtcReceive" : "PayPalReceive";
        const std::string button = claim["path"].get<std::string>() + "/" + cpanel + "/" + (claim["needsAdvert"] == true ? "AdRedeem" : "Redeem");
        ASSERT_TRUE(g.step_until([&] { return g.visible(button); }, 30));
        g.step(30);
        g.click(button);
        ASSERT_TRUE(g.step_until([&] { return g.query("claim.cash")["showing"] == false; }, 60 * 8));
    }
    g.step(150);  // the back button returns 2 s after the prize
    EXPECT_EQ(g.query("iphone.panel")["wheel"]["free"], false);
    g.click(panel + "/header/backBtn");
    EXPECT_TRUE(g.step_until([&] { return g.query("iphone.panel")["shown"] == false; }, 30));
}

/// Analytics events of the run named `name`.
int count_events(WindowedGame& g, const std::string& name) {
    int n = 0;
    const ordered_json reply = g.send({{"cmd", "events"}});
    for (const auto& e : reply["events"]) n += e["name"] == name;
    return n;
}

/// The redeem client's count of watched adverts.
int show_ad_number(WindowedGame& g) {
    const ordered_json counters = g.query("rdm.counters");
    for (auto it = counters.begin(); it != counters.end(); ++it)
        if (it.key().find("show_ad_number") != std::string::npos)
            return it->is_string() ? std::stoi(it->get<std::string>()) : it->is_number() ? it->get<int>() : 0;
    return 0;
}

// A rewarded advert watched with the mouse: opened from the withdrawal page's advert button, the
// house advert shows Skip while it counts down and its close button once it has ended; closing it
// then pays once, skipping the next one pays nothing. The pictures of the hub (with the banner
// under the risen controls) and of an advert on screen, in English and German, are kept (see
// artifact_dir).
TEST(WindowMouseTest, ARewardedAdvertWatchedWithTheMouse) {
    START_X_OR_FAIL(x);
    TempDir dir;
    WindowedGame g(*x, dir);
    ASSERT_NO_FATAL_FAILURE(play_with_the_feature_open(g));
    const std::filesystem::path out = artifact_dir(dir);
    auto pictures = [&](const std::string& what) {
        for (auto [language, name] : {std::pair{0, "en"}, std::pair{12, "de"}}) {
            g.query("language.set", {language});
            g.step(2);
            const auto file = out / ("window_" + what + "_" + name + ".png");
            g.send({{"cmd", "screenshot"}, {"file", file.string()}});
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
        }
        g.query("language.set", {0});
        g.step(1);
    };
    // The hub with the banner below the risen controls, as a player sees it from 15 s on.
    g.step(60 * 10);
    ASSERT_TRUE(g.step_until([&] { return !g.query("ad.banner")["drawn"].is_null(); }, 60 * 10)) << g.query("ad.banner").dump();
    EXPECT_LE(g.query("ui.rect", {"OV_UI/OV_AdjustDirection"})["rect"][1].get<double>() +
                  g.query("ui.rect", {"OV_UI/OV_AdjustDirection"})["rect"][3].get<double>(),
              g.query("ad.banner")["drawn"][1].get<double>())
        << "the control row sits above the banner";
    pictures("hub");

    g.send({{"cmd", "ads.set"}, {"seconds", 3}});
    const std::string page = "CashOutCanvas/PaypalView";
    g.click("CashOutCanvas/CashOutView/paypalBtn");
    ASSERT_TRUE(g.step_until([&] { return g.visible(page + "/adBtn"); }, 60));
    const int watched = show_ad_number(g);

    g.click(page + "/adBtn");
    ASSERT_TRUE(g.step_until([&] { return g.visible("DesktopAdvert/SkipBtn"); }, 60)) << "no advert after the advert button";
    EXPECT_FALSE(g.visible("DesktopAdvert/CloseBtn")) << "no close button while it counts down";
    EXPECT_EQ(g.query("ad.state")["showing"], "rewarded");
    pictures("advert");
    // The countdown runs out: the close button replaces Skip; nothing is paid before the close.
    ASSERT_TRUE(g.step_until([&] { return g.visible("DesktopAdvert/CloseBtn"); }, 60 * 5));
    EXPECT_FALSE(g.visible("DesktopAdvert/SkipBtn"));
    EXPECT_EQ(count_events(g, "C_Ad_Rewarded_Reward"), 0);
    g.click("DesktopAdvert/CloseBtn");
    ASSERT_TRUE(g.step_until([&] { return !g.exists("DesktopAdvert"); }, 60));
    g.step(5);
    EXPECT_EQ(count_events(g, "C_Ad_Rewarded_Reward"), 1);
    EXPECT_EQ(show_ad_number(g), watched + 1);
    EXPECT_EQ(g.query("ad.state")["showing"], "none");

    // The next one skipped with its Skip button: the skip tip, and nothing more is paid.
    g.click(page + "/adBtn");
    ASSERT_TRUE(g.step_until([&] { return g.visible("DesktopAdvert/SkipBtn"); }, 60));
    g.click("DesktopAdvert/SkipBtn");
    ASSERT_TRUE(g.step_until([&] { return !g.exists("DesktopAdvert"); }, 60));
    g.step(5);
    EXPECT_EQ(count_events(g, "C_Ad_Rewarded_Skip"), 1);
    EXPECT_EQ(count_events(g, "C_Ad_Rewarded_Reward"), 1);
    EXPECT_EQ(show_ad_number(g), watched + 1);
    EXPECT_EQ(g.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(g.process().wait(), 0);
}

// The in-game claim view in a window: a doubled diamond claim, its single amount taken with the mouse.
TEST(WindowMouseTest, AnInGameClaimTakenWithTheMouse) {
    START_X_OR_FAIL(x);
    TempDir dir;
    WindowedGame g(*x, dir);
    g.step(30);
    g.refresh_window();
    start_playing(g);
    ASSERT_TRUE(g.step_until([&] { return g.query("cashout.open") == true; }, 300));
    const double before = g.query("rdm.cash", {"Diamond"}).get<double>();
    ASSERT_EQ(g.query("claim.gameOpen", {"Diamond", "SignDA"}), true);
    const ordered_json claim = g.query("claim.game");
    g.step(30);  // the opening animation
    g.click(claim["path"].get<std::string>() + "/Double_RedeemBtns");
    ASSERT_TRUE(g.step_until([&] { return g.query("claim.game")["showing"] == false; }, 300));
    EXPECT_NEAR(g.query("rdm.cash", {"Diamond"}).get<double>(), before + claim["value"].get<double>(), 1e-9);
    EXPECT_EQ(g.query("claim.game")["answers"], ordered_json::array({true}));
}

TEST(WindowMouseTest, ARedPacketRainPlayedWithTheMouse) {
    START_X_OR_FAIL(x);
    TempDir dir;
    WindowedGame g(*x, dir);
    ASSERT_NO_FATAL_FAILURE(play_until_the_feature_opens(g));
    // The rain button comes 80 s (real time) after the start.
    g.send({{"cmd", "step"}, {"frames", 81}, {"dt", 1.0}});
    const std::string button = "CommonCanvas/DSDKManager/RedpackRainBtn";
    ASSERT_TRUE(g.visible(button));
    const double diamonds = g.query("rdm.cash", {"Diamond"}).get<double>();
    g.click(button);
    ASSERT_TRUE(g.step_until([&] { return g.query("rain.state")["phase"] == "running"; }, 400));
    // Click falling packets in the middle of the screen; each click takes a few frames, so aim a
    // little below a packet's centre, where it will be.
    int clicks = 0;
    while (g.query("rain.state")["phase"] == "running" && clicks < 6) {
        const ordered_json packets = g.query("rain.state")["packets"];
        bool aimed = false;
        for (const auto& p : packets) {
            const double y = p["y"];
            if (y > 250 || y < -250) continue;
            Point at = g.center(p["path"].get<std::string>());
            at.y += 12;
            g.click(at);
            ++clicks;
            aimed = true;
            break;
        }
        if (!aimed) g.step();
    }
    const ordered_json s = g.query("rain.state");
    EXPECT_GE(s["tapped"].get<int>(), 1) << s.dump();
    const int tapped = s["tapped"];
    EXPECT_EQ(s["pickups"], tapped);
    // The rain ends ten seconds after "GO!" whatever was clicked, and asks for one diamond claim.
    ASSERT_TRUE(g.step_until([&] { return g.query("rain.state")["phase"] == "done"; }, 60 * 14));
    EXPECT_EQ(g.query("rain.state")["claims"], 1);
    EXPECT_FALSE(g.visible("CommonCanvas/DSDKManager/RedpackRainView"));
    // Every pickup has landed: the diamonds of the tapped packets are in the balance, once each.
    ASSERT_TRUE(g.step_until([&] { return g.query("cashout.pickups")["coins"].empty(); }, 240));
    EXPECT_GT(g.query("rdm.cash", {"Diamond"}).get<double>(), diamonds);
}

TEST(WindowMouseTest, ClosingTheWindowEndsTheDriver) {
    START_X_OR_FAIL(x);
    TempDir dir;
    WindowedGame g(*x, dir);
    g.step(5);
    g.refresh_window();
    // A window manager's close button sends WM_DELETE_WINDOW; find the game's window and send it.
    ::Display* dpy = x->connection();
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(dpy, root, &root, &parent, &children, &count));
    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False), del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    int sent = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(dpy, children[i], &attrs) || attrs.map_state != IsViewable) continue;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = children[i];
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(del);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, children[i], False, NoEventMask, &e);
        ++sent;
    }
    if (children) XFree(children);
    XSync(dpy, False);
    ASSERT_EQ(sent, 1) << "one game window on the screen";
    // The next frame reads the close; its reply still comes, then the driver reads no more commands.
    EXPECT_EQ(g.process().send({{"cmd", "step"}})["ok"], true);
    EXPECT_THROW(g.process().send({{"cmd", "step"}}), std::runtime_error);
    EXPECT_EQ(g.process().wait(), 0);
    EXPECT_NE(g.process().stderr_text().find("the window was closed"), std::string::npos);
}

#endif

}  // namespace
