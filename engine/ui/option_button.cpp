/*
 * Runs a drop-down: pressing the button builds a temporary layer holding a click catcher and an
 * item list, and picking an item, clicking outside or pressing again takes it down. popup_ doubles
 * as the open flag. It and list_ are raw pointers to nodes handed over to add_child, so hide_popup
 * clears both before queueing the layer for deletion. A pick or an outside click closes through
 * call_deferred, so the popup is not taken down while its own handler is still running.
 */
#include "engine/ui/option_button.h"

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/item_list.h"

namespace vz {

namespace {
// Catches clicks outside the open list.
class PopupShade : public Control {
 public:
  explicit PopupShade(std::function<void()> on_outside) : Control("Shade"), on_outside_(std::move(on_outside)) {
    full_rect = true;
  }
  void _gui_input(InputEvent& e) override {
    if (e.type == InputEvent::Type::MOUSE_BUTTON && e.pressed) {
      accept_event();
      call_deferred(on_outside_);
    }
  }

 private:
  std::function<void()> on_outside_;
};
}  // namespace

OptionButton::OptionButton(std::string name) : Button(std::move(name)) {
  alignment = Align::LEFT;
  pressed.connect(this, [this] {
    if (popup_) hide_popup();
    else show_popup();
  });
}

void OptionButton::add_item(const std::string& label, int id) {
  // The size is read before the push, so a negative id becomes the item's own index: the third
  // item added gets id 2.
  items_.push_back(Item{label, id < 0 ? static_cast<int>(items_.size()) : id});
  // Selects the first item added after construction or clear(), when selected_ is still -1.
  if (selected_ < 0) select(0);
}

void OptionButton::clear() {
  items_.clear();
  selected_ = -1;
  text.clear();
}

std::string OptionButton::get_item_text(int index) const {
  return index >= 0 && index < get_item_count() ? items_[static_cast<std::size_t>(index)].text : std::string();
}

int OptionButton::get_item_id(int index) const {
  return index >= 0 && index < get_item_count() ? items_[static_cast<std::size_t>(index)].id : -1;
}

int OptionButton::get_item_index(int id) const {
  for (int i = 0; i < get_item_count(); ++i)
    if (items_[static_cast<std::size_t>(i)].id == id) return i;
  return -1;
}

void OptionButton::select(int index) {
  if (index < 0 || index >= get_item_count()) return;
  selected_ = index;
  text = items_[static_cast<std::size_t>(index)].text;
}

void OptionButton::show_popup() {
  if (popup_ || items_.empty()) return;
  auto layer = std::make_unique<CanvasLayer>("Popup");
  layer->layer = 1000;
  layer->add_child(std::make_unique<PopupShade>([this] { hide_popup(); }));
  auto list = std::make_unique<ItemList>("List");
  list->font_size = get_font_size();
  for (auto& it : items_) list->add_item(it.text);
  // Done before the signal is connected, so showing the current choice cannot reach the handler
  // below.
  list->select(selected_);
  glm::vec2 at = to_global({0.0f, get_rect_size().y});
  list->position = at;
  // Three rows of 20 give a height of 62.
  list->size = {std::max(get_rect_size().x, 80.0f), list->get_row_height() * static_cast<float>(items_.size()) + 2.0f};
  list->item_selected.connect(this, [this](int i) {
    select(i);
    call_deferred([this] { hide_popup(); });
    item_selected.emit(i);
  });
  list_ = layer->add_child(std::move(list));
  popup_ = add_child(std::move(layer));
}

void OptionButton::hide_popup() {
  if (!popup_) return;
  CanvasLayer* p = popup_;
  popup_ = nullptr;
  list_ = nullptr;
  p->queue_free();
}

void OptionButton::_draw_self(Canvas& canvas) {
  Button::_draw_self(canvas);
  glm::vec2 sz = get_rect_size();
  float s = 5.0f;
  glm::vec2 c(sz.x - 14.0f, sz.y * 0.5f);
  canvas.draw_polygon({c + glm::vec2(-s, -s * 0.5f), c + glm::vec2(s, -s * 0.5f), c + glm::vec2(0.0f, s * 0.6f)},
                      get_font_color());
}

}  // namespace vz
