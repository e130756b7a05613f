#pragma once
// TipsView: short toasts and the loading spinner, on the overlay that holds the toast template
// "TipsUI" (an image with a text inside, kept hidden) and "LoadUI" with its spinner "loading". The
// overlay is the template "TipsCanvas"; a TipsView created without it logs each toast it cannot show.
//
// A toast is a clone of the template: it rises from _startPos to _endPos in 2 s, fades in over 1 s,
// fades out from 1.5 s and is destroyed at 2 s. Toasts are independent; several can be on screen.

#include <string_view>

#include "foundation/singleton.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace platform {
class Image;
class Node;
class Text;
}  // namespace platform

namespace Velmora::ToolUtil {

/// The toast and loading indicator of the overlay (see the file comment).
class TipsView : public Singleton<TipsView> {
  public:
    /// Seconds a toast takes to fade in.
    static constexpr float kFadeInSeconds = 1.0f;
    /// Seconds a toast takes to rise from _startPos to _endPos.
    static constexpr float kMoveSeconds = 2.0f;
    /// Seconds after which a toast starts fading out.
    static constexpr float kFadeOutDelay = 1.5f;
    /// Seconds the fade-out takes; the toast is destroyed when it ends.
    static constexpr float kFadeOutSeconds = 0.5f;
    /// Alpha of a shown toast's background.
    static constexpr float kBackgroundAlpha = 0.5f;
    /// Spinner speed in degrees per second about z.
    static constexpr float kSpinnerDegreesPerSecond = 100.0f;

    /// Shows a toast with the localized text of `tips` (the key itself when the table lacks it).
    /// Returns the toast's node (owned by the overlay, destroyed after 2 s), or nullptr (logged) when
    /// the overlay has no toast template.
    platform::Node* OpenTipsView(std::string_view tips);
    /// Shows "LoadUI" and starts turning the spinner.
    void OpenLoadUI();
    /// Stops the spinner and hides "LoadUI".
    void CloseLoadUI();
    /// Whether the spinner is turning.
    bool IsLoading() const { return _loadingAnim; }
    /// The spinner's angle about z in degrees (grows without wrapping).
    float LoadingAngle() const { return _loadingZ; }

    void awake() override;
    void update() override;

  private:
    platform::Ref<platform::Node> _tipsUI;    // the hidden toast template
    platform::Ref<platform::Text> _tipsText;  // its text
    platform::Vec3 _startPos{0, -50, 0};
    platform::Vec3 _endPos{0, 50, 0};
    platform::Ref<platform::Node> _loadUI;
    platform::Ref<platform::Node> _loading;
    float _loadingZ = 0;
    bool _loadingAnim = false;
};

}  // namespace Velmora::ToolUtil
