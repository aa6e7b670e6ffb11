#pragma once
// The round dial that the tachometer and the analog gauge share: a face,
// scale marks, a coloured zone band, a needle that trails the value, a
// digital read-out and an engraved caption, all drawn in code.
//
// Angles are degrees counter-clockwise from pointing right, up positive; a
// fraction f of the scale lies at arc_start_angle - arc_sweep * f, so with
// the defaults (225, 270) the scale runs clockwise from lower left through
// straight up to lower right. Subclasses say how a value maps to a
// fraction and what the marks, band and read-out are; every fraction is
// clamped to 0..1, so no value or span can send the needle off the scale.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/control.h"

namespace vz {
class Tween;
}

namespace game {

class DialInstrument : public vz::Control {
 public:
  struct Mark {
    float fraction = 0.0f;
    float inner = 0.0f;  // radii from the centre
    float outer = 0.0f;
    float width = 1.0f;
    vz::Color color{1.0f};
    std::string number;  // drawn at number_radius; empty for none
  };
  struct BandSegment {
    float from = 0.0f;  // fractions
    float to = 0.0f;
    vz::Color color{1.0f};
    int points = 16;
  };

  std::string gauge_label;
  float gauge_radius = 60.0f;
  bool show_digital = true;
  float arc_start_angle = 225.0f;
  float arc_sweep = 270.0f;

  float needle_angle = 225.0f;

  // The dial angle (degrees) of a scale fraction; the fraction is clamped.
  float angle_for_fraction(float fraction) const;
  // The screen point at a dial angle and distance from the centre.
  glm::vec2 point_at(float angle_degrees, float distance) const;
  glm::vec2 get_dial_center() const;

  const std::vector<Mark>& get_marks() const { return marks_; }
  const std::vector<BandSegment>& get_band() const { return band_; }
  const std::string& get_readout_text() const { return readout_text_; }
  vz::Color get_readout_color() const { return readout_color_; }
  float get_display_fraction() const { return display_fraction_; }

  void _draw(vz::Canvas& canvas) override;
  glm::vec2 _get_minimum_size() const override;

 protected:
  struct Look {
    float face_inset = 5.0f;      // face disc radius r - inset
    float centre_below_top = 12.0f;
    float band_inset = 8.0f;
    float band_width = 5.0f;
    float needle_inset = 15.0f;
    float needle_hub_half = 5.0f;
    float needle_tip_half = 1.5f;
    float hub_outer = 7.0f;
    float hub_inner = 5.0f;
    float number_inset = 32.0f;
    int number_font = 10;
    float readout_below = 16.0f;  // y = 2r + this
    int readout_font = 16;
    float caption_below = 34.0f;  // y = 2r + this; without the read-out:
    float caption_below_bare = 14.0f;
    int caption_font = 11;
    glm::vec2 extra{30.0f, 40.0f};  // minimum size = 2r + this
    glm::vec2 extra_bare{30.0f, 20.0f};
  };

  DialInstrument(std::string name, Look look);
  ~DialInstrument() override;

  void _ready() override;

  // Moves the shown value: at once, or over `smoothing` seconds from where
  // the needle stands (a running transition is dropped).
  void show_value(float value, bool animate, double smoothing);
  // Redraws needle and read-out for the shown value.
  void refresh_needle();
  void set_marks(std::vector<Mark> marks) { marks_ = std::move(marks); }
  void set_band(std::vector<BandSegment> band) { band_ = std::move(band); }

  virtual float fraction_of(float value) const = 0;
  virtual std::string readout_for(float value) const = 0;
  virtual vz::Color readout_color_for(float value) const = 0;
  virtual vz::Color needle_color() const = 0;
  virtual vz::Color needle_line_color() const = 0;

  float display_value_ = 0.0f;

 private:
  Look look_;
  std::vector<Mark> marks_;
  std::vector<BandSegment> band_;
  std::string readout_text_ = "0";
  vz::Color readout_color_{1.0f};
  float display_fraction_ = 0.0f;
  std::shared_ptr<vz::Tween> needle_tween_;
};

}  // namespace game
