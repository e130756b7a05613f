#pragma once
// CashOutSlideShow: the scrolling banner of made-up withdrawal notices on the main screen (node
// "SlideShow" of the cash-out canvas, shown and hidden with the hub by the manager's open check).
//
// On its first frame it reads the redeem client's "PayPal" items, hides the banner and schedules a
// slide 1 to 3.5 s later (random, the context's generator). A slide with no items reads them again
// and schedules the next; otherwise the banner shows (only while the feature is open) with
// "Congratulations!" + " " + a TempEmail ID + "Withdrew * in" ("*" = "$" and a random item's value with
// 0 decimals) + " " + network now minus 0 to 5 minutes. The text starts at x = `fromX`, the banner
// fades in over 0.5 s, the text runs to x = `toX` in 25 s (linear); then the next slide is
// scheduled 1 to 3.5 s later and the banner fades out over 0.5 s and hides. Times are the clock
// service's unscaled seconds.
//
//   banner         the strip (its Image fades; carries a nested canvas sorted below the pop-ups),
//                  in the gap between the table's rail and the control row; it rises with that row
//                  by the advert banner's reserve (ClaimAdvertHooks::bottom_reserve)
//   banner/text    the running text
//
// Template values: {"fromX": 1333, "toX": -1333}. Depends on: the redeem client's items, the
// network clock, localization, TempEmail, the tween manager.

#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/tween/tween_manager.hpp"

namespace Velmora::CashOut {

/// The banner. Owned by its node on the cash-out canvas.
class CashOutSlideShow : public platform::Behaviour {
public:
    /// Seconds between slides: at least, at most; seconds of one run; seconds of a fade.
    static constexpr double kGapMinSeconds = 1.0, kGapMaxSeconds = 3.5, kRunSeconds = 25.0, kFadeSeconds = 0.5;

    /// Reads the template values listed at the top of this file.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: items, the banner hidden, the first slide scheduled.
    void start() override;
    /// Engine lifecycle: the schedule.
    void update() override;

    /// Slides shown so far; the text of the last one.
    int Slides() const { return _slides; }
    const std::string& LastText() const { return _text; }
    /// Whether a slide is running now.
    bool Running() const { return _running; }
    /// Seconds until the next slide (below 0 while one runs).
    double NextIn() const { return _running ? -1 : _next; }

private:
    void Slide();
    void EndSlide();
    double Gap();

    std::vector<double> _values;
    float _fromX = 1333, _toX = -1333;
    double _next = -1, _left = 0;
    float _baseY = 0;  // the banner's height as the template placed it
    bool _running = false;
    int _slides = 0;
    std::string _text;
    platform::TweenId _fade, _run;
};

}  // namespace Velmora::CashOut
