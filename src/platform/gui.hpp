#pragma once
// GUI widgets as plain data. Each widget has a rectangle on the 1080 × 1920 reference canvas (origin at
// the top-left corner); panels are objects shown and hidden by their active flag. Headless runs keep them
// as data, so tests read texts and press buttons; the window front end draws them.

#include <functional>
#include <string>

#include "platform/scene.hpp"

namespace cp {

inline constexpr float kCanvasWidth = 1080;
inline constexpr float kCanvasHeight = 1920;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

constexpr Color rgb(float r, float g, float b, float a = 1) {
    return {r, g, b, a};
}

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

enum class TextAlign { Left, Center, Right };

/// What a widget is, so the front end draws and hit-tests it without trying casts.
enum class WidgetKind { Plain, Label, Image, Slider, Button, MeshIcon };

class Widget : public Component {
  public:
    Widget() = default;
    Rect rect;
    Color color;
    WidgetKind kind() const { return kind_; }

  protected:
    explicit Widget(WidgetKind kind) : kind_(kind) {}

  private:
    WidgetKind kind_ = WidgetKind::Plain;
};

class Label : public Widget {
  public:
    Label() : Widget(WidgetKind::Label) {}
    std::string text;
    float fontSize = 48;
    TextAlign align = TextAlign::Center;
    void setText(std::string t) { text = std::move(t); }
};

/// A picture or a plain coloured rectangle. `enabled` (the component flag) hides it; a filled image
/// shows `fillAmount` of its width, like a loading bar.
/// What an image draws in its rectangle: a tile, or a round coin or a cut gem in `color`, with its
/// rim, mark or facets in `detail`.
enum class ImageShape { Tile, Coin, Gem };

class Image : public Widget {
  public:
    Image() : Widget(WidgetKind::Image) {}
    std::string picture;
    ImageShape shape = ImageShape::Tile;
    Color detail{1, 1, 1, 1};
    bool filled = false;
    float fillAmount = 1;
};

class Slider : public Widget {
  public:
    Slider() : Widget(WidgetKind::Slider) {}
    float value = 0;
    float minValue = 0;
    float maxValue = 1;
    std::function<void(float)> onValueChanged;
    /// Clamps, stores and reports a change.
    void setValue(float v);
};

class Button : public Widget {
  public:
    Button() : Widget(WidgetKind::Button) {}
    std::string text;
    float fontSize = 48;
    bool interactable = true;
    /// Drawn as disabled but still pressable, so a refused press can say why.
    bool dimmed = false;
    std::function<void()> onClick;
    /// What a press does: nothing while the button is hidden or not interactable.
    bool press();
};

/// Presses the button on the named object, as a player would. False when there is none to press.
bool pressButton(Scene& scene, std::string_view objectName);

}  // namespace cp
