#include "platform/render/display.hpp"

#include <algorithm>

#include <SDL.h>
#include <SDL_image.h>

#include "platform/core/context.hpp"
#include "platform/input/pointer_input.hpp"
#include "platform/log/log.hpp"

namespace platform {

Color Snapshot::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, rgba[i + 3] / 255.0f};
}

// The services the display uses are created first, so they outlive it.
Display::Display(AppContext& ctx)
    : ctx_(ctx), fonts_(ctx.service<Fonts>()), pictures_(ctx.service<Pictures>()), pointer_(ctx.service<PointerInput>()) {
    before_frame_ = ctx.tree().add_hook(FramePhase::BeforeFrame, [this] {
        if (windowed()) pump_events();
    });
    render_ = ctx.tree().add_hook(FramePhase::Render, [this] {
        if (windowed()) present();
    });
}

Display::~Display() {
    before_frame_.reset();
    render_.reset();
    offscreen_painter_.reset();
    window_painter_.reset();
    if (offscreen_renderer_) SDL_DestroyRenderer(offscreen_renderer_);
    if (offscreen_surface_) SDL_FreeSurface(offscreen_surface_);
    if (window_renderer_) SDL_DestroyRenderer(window_renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_inited_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Display::open_window(const WindowDef& def) {
    if (window_) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log_errorf("display: no video: {}", SDL_GetError());
        return false;
    }
    video_inited_ = true;
    int h = def.height;
    if (h <= 0) {
        SDL_Rect usable{0, 0, kCanvasWidth, kCanvasHeight};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0) usable = {0, 0, kCanvasWidth, kCanvasHeight};
        h = std::max(400, static_cast<int>(usable.h * 0.85));
    }
    int w = std::max(1, h * kCanvasWidth / kCanvasHeight);
    std::string choice = ctx_.setting("display.renderer", "software");
    bool accelerated = choice == "accelerated";
    if (!accelerated && choice != "software")
        log_warnf("display: unknown display.renderer '{}' (software or accelerated); using software", choice);
    if (!accelerated) {
        // The canvas is small enough to draw on the CPU at full rate. Without this hint SDL opens a
        // hidden OpenGL window just to decide how to show a software frame, which loads the whole GL
        // driver (on machines without a GPU, a compiler of ~55 MB resident) and costs ~50 ms.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
        log_errorf("display: cannot open a window: {}", SDL_GetError());
        return false;
    }
    if (accelerated) {
        Uint32 rflags = SDL_RENDERER_ACCELERATED | (def.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        window_renderer_ = SDL_CreateRenderer(window_, -1, rflags);
        if (!window_renderer_) log_warnf("display: no accelerated renderer ({}); drawing in software", SDL_GetError());
    }
    if (!window_renderer_) window_renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!window_renderer_) {
        log_errorf("display: no renderer for the window: {}", SDL_GetError());
        SDL_DestroyWindow(std::exchange(window_, nullptr));
        return false;
    }
    // The logical size letterboxes the canvas and maps mouse coordinates back onto it.
    SDL_RenderSetLogicalSize(window_renderer_, kCanvasWidth, kCanvasHeight);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    window_painter_ = std::make_unique<Painter>(window_renderer_, fonts_, pictures_);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(window_renderer_, &info);
    log_infof("display: window {}x{} ({} renderer)", w, h, info.name ? info.name : "?");
    if (def.fullscreen) set_fullscreen(true);
    return true;
}

void Display::set_fullscreen(bool on) {
    if (!window_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log_warnf("display: fullscreen switch failed: {}", SDL_GetError());
        return;
    }
    fullscreen_ = on;
}

Connection Display::add_listener(Listener l) {
    l.id = next_id_++;
    uint64_t id = l.id;
    listeners_.push_back(std::move(l));
    return Connection([this, id] { std::erase_if(listeners_, [id](const Listener& x) { return x.id == id; }); });
}

Connection Display::on_focus_changed(std::function<void(bool)> fn) { return add_listener({.focus = std::move(fn)}); }
Connection Display::on_text_input(std::function<void(std::string_view)> fn) { return add_listener({.text = std::move(fn)}); }
Connection Display::on_key(std::function<void(Key)> fn) { return add_listener({.key = std::move(fn)}); }

void Display::set_text_input(bool on) {
    if (!window_) return;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

Connection Display::add_layer(int order, std::function<void(Painter&)> paint) {
    uint64_t id = next_id_++;
    Layer l{id, order, std::move(paint)};
    auto at = std::upper_bound(layers_.begin(), layers_.end(), order, [](int o, const Layer& x) { return o < x.order; });
    layers_.insert(at, std::move(l));
    return Connection([this, id] { std::erase_if(layers_, [id](const Layer& x) { return x.id == id; }); });
}

Vec2 Display::window_to_canvas(Vec2 p) const {
    if (!window_renderer_) return p;
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(window_renderer_, static_cast<int>(p.x), static_cast<int>(p.y), &lx, &ly);
    return {lx, ly};
}

WindowGeometry Display::window_geometry() const {
    WindowGeometry g;
    if (!window_ || !window_renderer_) return g;
    g.open = true;
    SDL_GetWindowPosition(window_, &g.x, &g.y);
    SDL_GetWindowSize(window_, &g.width, &g.height);
    SDL_GetRendererOutputSize(window_renderer_, &g.pixel_width, &g.pixel_height);
    // The renderer's own logical-to-window map, so the answer is where SDL really draws the canvas.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    SDL_RenderLogicalToWindow(window_renderer_, 0, 0, &x0, &y0);
    SDL_RenderLogicalToWindow(window_renderer_, static_cast<float>(kCanvasWidth), static_cast<float>(kCanvasHeight), &x1, &y1);
    g.canvas = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)};
    return g;
}

int Display::finger_pointer(int64_t finger, bool down, bool up) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](auto& f) { return f.first == finger; });
    if (it == fingers_.end()) {
        if (!down) return -1;
        // The lowest free pointer id, so a lone finger is pointer 0 like the mouse.
        int id = 0;
        while (std::any_of(fingers_.begin(), fingers_.end(), [&](auto& f) { return f.second == id; })) ++id;
        fingers_.emplace_back(finger, id);
        return id;
    }
    int id = it->second;
    if (up) fingers_.erase(it);
    return id;
}

void Display::pump_events() {
    SDL_Event e;
    auto notify = [this](auto&& call) {
        auto copy = listeners_;  // a listener may disconnect itself
        for (auto& l : copy) call(l);
    };
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: quit_requested_ = true; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    bool f = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    if (f != focused_) {
                        focused_ = f;
                        notify([f](Listener& l) {
                            if (l.focus) l.focus(f);
                        });
                    }
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Touches arrive as finger events too; SDL's mouse copies of them are skipped.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                pointer_.push({.phase = e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up,
                               .position = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}});
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                pointer_.push({.phase = PointerPhase::Move,
                               .position = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}});
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                bool down = e.type == SDL_FINGERDOWN, up = e.type == SDL_FINGERUP;
                int id = finger_pointer(static_cast<int64_t>(e.tfinger.fingerId), down, up);
                if (id < 0) break;
                int ww = 0, wh = 0;
                SDL_GetWindowSize(window_, &ww, &wh);
                Vec2 pos = window_to_canvas({e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh)});
                pointer_.push({.phase = down ? PointerPhase::Down : up ? PointerPhase::Up : PointerPhase::Move,
                               .position = pos, .pointer_id = id});
                break;
            }
            case SDL_KEYDOWN: {
                SDL_Keycode k = e.key.keysym.sym;
                if (k == SDLK_F11 || (k == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
                    toggle_fullscreen();
                    break;
                }
                Key key = k == SDLK_BACKSPACE ? Key::Backspace
                          : (k == SDLK_RETURN || k == SDLK_KP_ENTER) ? Key::Enter
                          : k == SDLK_ESCAPE ? Key::Escape
                          : k == SDLK_LEFT ? Key::Left
                          : k == SDLK_RIGHT ? Key::Right
                                            : Key::Other;
                notify([key](Listener& l) {
                    if (l.key) l.key(key);
                });
                break;
            }
            case SDL_TEXTINPUT: {
                std::string_view text = e.text.text;
                notify([text](Listener& l) {
                    if (l.text) l.text(text);
                });
                break;
            }
            default: break;
        }
    }
}

void Display::paint_layers(Painter& p) {
    std::vector<uint64_t> ids;
    for (auto& l : layers_) ids.push_back(l.id);
    for (uint64_t id : ids) {
        auto it = std::find_if(layers_.begin(), layers_.end(), [id](const Layer& l) { return l.id == id; });
        if (it == layers_.end()) continue;
        auto fn = it->paint;
        fn(p);
    }
}

void Display::present() {
    if (!window_painter_) return;
    // The letterbox bars are black; the canvas itself gets the background colour.
    SDL_SetRenderDrawColor(window_renderer_, 0, 0, 0, 255);
    SDL_RenderClear(window_renderer_);
    window_painter_->begin(background_);
    paint_layers(*window_painter_);
    window_painter_->end();
    SDL_RenderPresent(window_renderer_);
}

bool Display::ensure_offscreen() {
    if (offscreen_painter_) return true;
    offscreen_surface_ = SDL_CreateRGBSurfaceWithFormat(0, kCanvasWidth, kCanvasHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!offscreen_surface_) {
        log_errorf("display: no offscreen surface: {}", SDL_GetError());
        return false;
    }
    offscreen_renderer_ = SDL_CreateSoftwareRenderer(offscreen_surface_);
    if (!offscreen_renderer_) {
        log_errorf("display: no offscreen renderer: {}", SDL_GetError());
        SDL_FreeSurface(std::exchange(offscreen_surface_, nullptr));
        return false;
    }
    offscreen_painter_ = std::make_unique<Painter>(offscreen_renderer_, fonts_, pictures_);
    return true;
}

Painter& Display::offscreen_painter() {
    VM_ASSERT(ensure_offscreen(), "the offscreen target could not be made (out of memory?)");
    return *offscreen_painter_;
}

Snapshot Display::capture() {
    Snapshot snap;
    if (!ensure_offscreen()) return snap;
    offscreen_painter_->begin(background_);
    paint_layers(*offscreen_painter_);
    offscreen_painter_->end();
    snap.width = kCanvasWidth;
    snap.height = kCanvasHeight;
    snap.rgba.resize(static_cast<size_t>(kCanvasWidth) * kCanvasHeight * 4);
    // Read before any present: the software target holds the frame now.
    if (SDL_RenderReadPixels(offscreen_renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, snap.rgba.data(), kCanvasWidth * 4) != 0) {
        log_errorf("display: cannot read the frame: {}", SDL_GetError());
        return {};
    }
    return snap;
}

bool Display::screenshot(const std::filesystem::path& file) {
    Snapshot snap = capture();
    if (snap.rgba.empty()) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(snap.rgba.data(), snap.width, snap.height, 32, snap.width * 4,
                                                        SDL_PIXELFORMAT_ABGR8888);
    if (!s) {
        log_errorf("display: cannot wrap the frame: {}", SDL_GetError());
        return false;
    }
    int rc = IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        log_errorf("display: cannot write {}: {}", file.string(), IMG_GetError());
        return false;
    }
    log_infof("display: screenshot {}", file.string());
    return true;
}

}  // namespace platform
