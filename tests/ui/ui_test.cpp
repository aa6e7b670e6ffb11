/*
 * Feeds made-up mouse, key, character and touch events into a SceneTree and checks how the widgets
 * react. A typical test builds controls under the root, connects lambdas to their signals that
 * write to local counters or lists, pushes events through tree.input() and steps the tree before
 * it reads the outcome. Layout is checked in the same way, by comparing positions and sizes after
 * a step or after a direct sort_children(). The order in which nodes are added matters throughout,
 * since later siblings lie on top and get events first, unless a canvas layer says otherwise.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/center_container.h"
#include "engine/ui/check_box.h"
#include "engine/ui/confirmation_dialog.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/gui.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/hslider.h"
#include "engine/ui/item_list.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/option_button.h"
#include "engine/ui/panel.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/spin_box.h"
#include "engine/ui/tab_container.h"
#include "engine/ui/touch_screen_button.h"
#include "engine/ui/vbox_container.h"

using namespace vz;

namespace {

// GoogleTest builds a new fixture for each test, so no widget, focus or held key carries over to
// the next. Of the helpers only click() steps the tree; after key(), type(), touch() or drag() the
// caller has to step before checking.
class UiTest : public ::testing::Test {
 protected:
  // Press and release may lie at different points, which lets a test drag off a control. Both are
  // pushed before the single step, so the widgets must handle them in order within one frame.
  void click(glm::vec2 at, glm::vec2 release_at) {
    InputEvent down;
    down.type = InputEvent::Type::MOUSE_BUTTON;
    down.button = MouseButton::LEFT;
    down.pressed = true;
    down.position = at;
    tree.input().push_event(down);
    InputEvent up = down;
    up.pressed = false;
    up.position = release_at;
    tree.input().push_event(up);
    tree.step(1.0 / 60.0);
  }
  void click(glm::vec2 at) { click(at, at); }
  // Sends a press and a release but no CHAR event, so it drives commands such as Enter or
  // Backspace; text has to come through type().
  void key(int code) {
    InputEvent e;
    e.type = InputEvent::Type::KEY;
    e.keycode = code;
    e.pressed = true;
    tree.input().push_event(e);
    e.pressed = false;
    tree.input().push_event(e);
  }
  void type(const std::string& ascii) {
    for (char c : ascii) {
      InputEvent e;
      e.type = InputEvent::Type::CHAR;
      // Going through unsigned char keeps a byte above 127 from turning negative and then into a
      // huge code point. One event is sent per byte, so only ASCII arrives as the intended
      // characters.
      e.codepoint = static_cast<unsigned char>(c);
      tree.input().push_event(e);
    }
  }
  // The tree takes ownership and the caller gets a borrowed pointer of the concrete type, valid
  // while the node exists. Without a parent the node goes under the root.
  template <class T>
  T* add(std::unique_ptr<T> c, Node* parent = nullptr) {
    return (parent ? parent : tree.get_root())->add_child(std::move(c));
  }
  // The index tells fingers apart, so a later drag() or release must use the number of the touch
  // it continues.
  void touch(glm::vec2 at, bool down, int finger) {
    InputEvent e;
    e.type = InputEvent::Type::SCREEN_TOUCH;
    e.pressed = down;
    e.index = finger;
    e.position = at;
    tree.input().push_event(e);
  }
  void drag(glm::vec2 at, int finger) {
    InputEvent e;
    e.type = InputEvent::Type::SCREEN_DRAG;
    e.index = finger;
    e.position = at;
    tree.input().push_event(e);
  }
  // As a fixture member the tree outlives the locals of the test body. Signal lambdas capture
  // those locals by reference, so a connected signal must not fire during teardown.
  SceneTree tree;
};

// Eats every mouse event in _input, as an overlay would.
struct Overlay : Node {
  Overlay() : Node("Overlay") { set_process_input(true); }
  void _input(InputEvent& e) override {
    // Only the type is compared, so press and release are both taken.
    if (active && e.type == InputEvent::Type::MOUSE_BUTTON) e.handled = true;
  }
  // Lets a test switch the overlay off without removing it from the tree.
  bool active = true;
};

// Stands in for the game behind the interface: it sees only what no widget or _input handler took.
struct GameListener : Node {
  GameListener() : Node("Game") { set_process_input(true); }
  void _unhandled_input(InputEvent& e) override {
    // Releases are left out, so one click() adds one and not two.
    if (e.type == InputEvent::Type::MOUSE_BUTTON && e.pressed) ++clicks;
  }
  int clicks = 0;
};

TEST_F(UiTest, ButtonPressedOnlyForAReleaseOverItAndNeverWhenDisabledOrCovered) {
  auto* game = add(std::make_unique<GameListener>());
  auto* b = add(std::make_unique<Button>("Play", "PLAY"));
  b->position = {100, 100};
  b->size = {200, 50};
  int presses = 0;
  b->pressed.connect([&] { ++presses; });

  click({150, 120});
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(game->clicks, 0) << "a click the button took must not reach the game";
  EXPECT_TRUE(b->has_focus());

  // The press lands on the button but the release does not, so the click is abandoned.
  click({150, 120}, {500, 500});  // dragged off before release
  EXPECT_EQ(presses, 1);

  // A click on empty space does two things: it reaches the game and takes the focus from the
  // button.
  click({50, 50});  // outside
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(game->clicks, 1);
  EXPECT_FALSE(b->has_focus());

  b->disabled = true;
  click({150, 120});
  EXPECT_EQ(presses, 1);
  b->disabled = false;

  b->visible = false;
  click({150, 120});
  EXPECT_EQ(presses, 1);
  b->visible = true;

  // A panel drawn above it takes the click.
  auto* cover = add(std::make_unique<Panel>("Cover"));
  cover->position = {0, 0};
  cover->size = {400, 400};
  click({150, 120});
  EXPECT_EQ(presses, 1);
  // With IGNORE the panel is still drawn on top, but the hit test passes through it to the button.
  cover->mouse_filter = Control::MouseFilter::IGNORE;
  click({150, 120});
  EXPECT_EQ(presses, 2);

  // An overlay that handles the event in _input keeps it from the widgets.
  auto* overlay = add(std::make_unique<Overlay>());
  click({150, 120});
  EXPECT_EQ(presses, 2);
  overlay->active = false;
  // Besides the third press, this click makes sure the button has the focus, on which the Enter
  // test below depends.
  click({150, 120});
  EXPECT_EQ(presses, 3);

  // Keyboard: Enter on the focused button presses it.
  key(keys::ENTER);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(presses, 4);
}

// Writes its name into a shared log for every event, and may take it.
struct Taker : Node {
  // The log is held by reference, so takers given the same vector write into one list and its
  // order is the order of delivery across nodes. The vector must outlive any event they receive.
  Taker(const char* name, std::vector<std::string>& into) : Node(name), log(into) { set_process_input(true); }
  void _input(InputEvent& e) override {
    // Logged before the event is taken, so the node that stops it still appears as the last entry.
    log.push_back(get_name());
    e.handled = takes;
  }
  std::vector<std::string>& log;
  bool takes = false;
};

TEST_F(UiTest, EventsReachTheNodesThatAskTopmostFirstWhereverTheyLie) {
  std::vector<std::string> log;
  auto* a = add(std::make_unique<Taker>("A", log));
  auto* world = add(std::make_unique<Node>("World"));
  // Plain nodes that never ask for input. They put distance between the takers, and delivery must
  // come out the same with them in between.
  for (int i = 0; i < 50; ++i) add(std::make_unique<Node>("Mesh"), world);
  auto* deep = add(std::make_unique<Node>("Ship"), world);
  auto* c = add(std::make_unique<Taker>("C", log), deep);
  auto* d = add(std::make_unique<Taker>("D", log));
  auto send = [&] {
    // Cleared for each event, so the returned copy holds the deliveries of that one event only.
    log.clear();
    InputEvent e;
    e.type = InputEvent::Type::MOUSE_MOTION;
    tree.input().push_event(e);
    tree.step(1.0 / 60.0);
    return log;
  };
  // In tree order the takers are A, then C deep inside World, then D. Delivery runs backwards
  // through that order, and depth makes no difference.
  EXPECT_EQ(send(), (std::vector<std::string>{"D", "C", "A"}));
  // C now stops the event, so A, which comes after it, no longer hears of it.
  c->takes = true;
  EXPECT_EQ(send(), (std::vector<std::string>{"D", "C"}));
  d->set_process_input(false);
  EXPECT_EQ(send(), (std::vector<std::string>{"C"}));
  // A subtree that leaves takes its takers along; one that comes back brings them.
  auto ship = world->remove_child(deep);
  // The local ship owns the detached branch, which keeps deep and c alive while they are outside
  // the tree. With C gone nothing stops the event, and A gets it again.
  EXPECT_EQ(send(), (std::vector<std::string>{"A"}));
  a->add_child(std::move(ship));
  // C is now a descendant of A and therefore later in tree order, so it is asked first. It still
  // takes the event, which is why A is missing.
  EXPECT_EQ(send(), (std::vector<std::string>{"C"}));
}

TEST_F(UiTest, ToggleButtonsAndCheckBoxFlipAndReportTheirState) {
  auto* box = add(std::make_unique<CheckBox>("Vsync", "VSync"));
  box->position = {10, 10};
  box->size = {120, 24};
  std::vector<bool> seen;
  box->toggled.connect([&](bool on) { seen.push_back(on); });
  click({20, 20});
  click({20, 20});
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  // The second argument turns the signal off: the state changes but the list stays at two entries.
  // Code can thus load a stored setting without triggering its own handler.
  box->set_pressed(true, false);
  EXPECT_TRUE(box->button_pressed);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(UiTest, LayersDecideWhichControlIsHitFirst) {
  auto* layer = add(std::make_unique<CanvasLayer>("Hud"));
  layer->layer = 5;
  // Within one layer the button added later would win the click. This one is added first, so only
  // its layer number can put it in front.
  auto* top = add(std::make_unique<Button>("Top", "T"), layer);
  top->size = {100, 100};
  // Added later, but on the default layer below.
  auto* below = add(std::make_unique<Button>("Below", "B"));
  below->size = {100, 100};
  int top_presses = 0, below_presses = 0;
  top->pressed.connect([&] { ++top_presses; });
  below->pressed.connect([&] { ++below_presses; });
  click({50, 50});
  EXPECT_EQ(top_presses, 1);
  EXPECT_EQ(below_presses, 0);
  // Hiding the layer takes its controls out of the hit test although the button's own visible flag
  // is untouched.
  layer->visible = false;
  click({50, 50});
  EXPECT_EQ(below_presses, 1);
}

TEST_F(UiTest, SecretLineEditKeepsTheTextAndMasksTheDisplay) {
  auto* edit = add(std::make_unique<LineEdit>("Password"));
  edit->secret = true;
  edit->position = {0, 0};
  edit->size = {200, 30};
  std::string submitted;
  edit->text_submitted.connect([&](const std::string& t) { submitted = t; });

  type("ignored");  // no focus yet
  tree.step(1.0 / 60.0);
  EXPECT_EQ(edit->get_text(), "");

  click({10, 10});
  ASSERT_TRUE(edit->has_focus());
  type("pa[ss");
  // Removes the second s of "pa[ss", and "s!" then completes "pa[ss!". The bracket counts as an
  // ordinary character, which gives six characters and six stars.
  key(keys::BACKSPACE);
  type("s!");
  tree.step(1.0 / 60.0);
  EXPECT_EQ(edit->get_text(), "pa[ss!");
  EXPECT_EQ(edit->get_display_text(), "******");

  // Moves the caret to the start, so the x goes in front of the text and not at its end.
  key(keys::HOME);
  type("x");
  key(keys::ENTER);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(submitted, "xpa[ss!");

  edit->secret = false;
  EXPECT_EQ(edit->get_display_text(), "xpa[ss!");

  // Multi-byte characters count as one each, for the mask and the limit.
  edit->clear();
  edit->max_length = 3;
  edit->secret = true;
  // Each \xC3\xA9 pair is one two-byte character. A limit of three therefore keeps both of them
  // and the x, five bytes in all, and drops y and z. Text that is too long is cut, not refused.
  edit->insert_text_at_caret("\xC3\xA9\xC3\xA9xyz");
  EXPECT_EQ(edit->get_text(), "\xC3\xA9\xC3\xA9x");
  EXPECT_EQ(edit->get_display_text(), "***");
}

TEST_F(UiTest, TabMovesTheFocusThroughVisibleEnabledControls) {
  auto* name = add(std::make_unique<LineEdit>("Name"));
  auto* off = add(std::make_unique<Button>("Off", "Off"));
  off->disabled = true;
  auto* hidden = add(std::make_unique<LineEdit>("Hidden"));
  hidden->visible = false;
  auto* label = add(std::make_unique<Label>("Label", "not focusable"));
  auto* go = add(std::make_unique<Button>("Go", "Go"));
  (void)label;
  // A step of zero seconds delivers the input without moving time on.
  tree.step(0.0);
  key(keys::TAB);
  tree.step(0.0);
  EXPECT_TRUE(name->has_focus()) << "the first focusable control when nothing has focus";
  type("ab");
  key(keys::TAB);
  tree.step(0.0);
  EXPECT_TRUE(go->has_focus()) << "disabled and hidden controls are skipped";
  EXPECT_EQ(name->get_text(), "ab") << "the Tab is not typed";
  key(keys::TAB);
  tree.step(0.0);
  EXPECT_TRUE(name->has_focus()) << "it wraps round";
  InputEvent shift;
  shift.type = InputEvent::Type::KEY;
  shift.keycode = keys::LEFT_SHIFT;
  shift.pressed = true;
  // Shift goes in as a key of its own and is not released, so it counts as held when the Tab after
  // it is handled.
  tree.input().push_event(shift);
  InputEvent tab = shift;
  tab.keycode = keys::TAB;
  tree.input().push_event(tab);
  tree.step(0.0);
  EXPECT_TRUE(go->has_focus()) << "Shift+Tab goes back";
}

TEST_F(UiTest, RichTextParsesColourTagsAndEscapesOutsideText) {
  RichTextLabel rt;
  rt.set_text("[color=red]Red[/color] and [color=#00ff00]green[/color]");
  EXPECT_EQ(rt.get_parsed_text(), "Red and green");
  auto spans = rt.get_spans();
  // The untagged " and " between the coloured words forms a span of its own in the default white.
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].color, Color(1, 0, 0, 1));
  EXPECT_EQ(spans[1].color, Color(1.0f));
  EXPECT_EQ(spans[2].color, Color(0, 1, 0, 1));

  // A chat line trying to inject tags is shown exactly as typed.
  const std::string hostile = "[color=red]fake[/color] [b]x[lb]";
  rt.clear();
  // Only the name is meant to be coloured. Escaping must come before the join, since afterwards
  // the tags of the player and those of the program look alike.
  rt.append_text("[color=yellow]Pilot:[/color] " + RichTextLabel::escape(hostile));
  EXPECT_EQ(rt.get_parsed_text(), "Pilot: " + hostile);
  spans = rt.get_spans();
  // One yellow span for the name and one white span for all the rest. If a tag in the message had
  // been obeyed, there would be more spans or another colour.
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1].color, Color(1.0f));
  EXPECT_EQ(spans[1].text, " " + hostile);
  // Only the opening bracket is replaced, because a closing one means nothing without it. A typed
  // "[lb]" becomes "[lb]lb]", which parses back to "[lb]".
  EXPECT_EQ(RichTextLabel::escape("a[b]"), "a[lb]b]");

  // Unknown tags and bad colours stay visible; an unclosed bracket too.
  rt.set_text("[wobble]x[color=nonsense]y[");
  EXPECT_EQ(rt.get_parsed_text(), "[wobble]x[color=nonsense]y[");
}

TEST_F(UiTest, ContainersLayOutTheirChildren) {
  auto* vbox = add(std::make_unique<VBoxContainer>());
  vbox->position = {10, 20};
  vbox->size = {300, 400};
  vbox->add_theme_constant_override("separation", 10);
  std::vector<Control*> kids;
  for (int i = 0; i < 3; ++i) {
    auto c = std::make_unique<Control>("C" + std::to_string(i));
    // The minimum widths are 50, 60 and 70, all 40 high, so the column needs 70 by 140: three
    // heights plus two gaps of 10.
    c->custom_minimum_size = {50.0f + 10.0f * i, 40.0f};
    kids.push_back(vbox->add_child(std::move(c)));
  }
  // The middle child takes spare height; the last keeps its own width and is centred instead of
  // being stretched.
  kids[1]->size_flags_vertical = Control::SIZE_EXPAND_FILL;
  kids[2]->size_flags_horizontal = Control::SIZE_SHRINK_CENTER;
  tree.step(1.0 / 60.0);
  EXPECT_EQ(kids[0]->position, glm::vec2(0, 0));
  EXPECT_EQ(kids[0]->size, glm::vec2(300, 40));
  EXPECT_EQ(kids[1]->position, glm::vec2(0, 50));
  // Three children and two gaps use 140 of the 400, so 260 are spare. Added to its own 40, the
  // middle child gets 300.
  EXPECT_EQ(kids[1]->size, glm::vec2(300, 400 - 40 * 3 - 20 + 40));  // takes the spare height
  // Centred in the width: (300 - 70) / 2 = 115. Its top is 40 + 10 + 300 + 10 = 360.
  EXPECT_EQ(kids[2]->position, glm::vec2((300 - 70) / 2.0f, 400 - 40));
  EXPECT_EQ(kids[2]->size, glm::vec2(70, 40));
  EXPECT_EQ(kids[2]->get_global_position(), glm::vec2(10 + 115, 20 + 360));
  EXPECT_EQ(vbox->get_combined_minimum_size(), glm::vec2(70, 140));

  // Hidden children take no room.
  kids[1]->visible = false;
  // Called directly, so no frame is needed. With the middle child hidden its gap goes too, and the
  // last one starts at 40 + 10 = 50.
  vbox->sort_children();
  EXPECT_EQ(kids[2]->position.y, 50.0f);

  // Nested: an HBox in a margin container in a centre container.
  auto* center = add(std::make_unique<CenterContainer>());
  center->size = {1000, 600};
  auto* margin = center->add_child(std::make_unique<MarginContainer>());
  for (auto n : {"margin_left", "margin_top", "margin_right", "margin_bottom"}) margin->add_theme_constant_override(n, 8);
  auto* hbox = margin->add_child(std::make_unique<HBoxContainer>());
  hbox->add_theme_constant_override("separation", 0);
  auto* a = hbox->add_child(std::make_unique<Control>("A"));
  auto* b = hbox->add_child(std::make_unique<Control>("B"));
  a->custom_minimum_size = {100, 30};
  b->custom_minimum_size = {60, 50};
  tree.step(1.0 / 60.0);
  // The row needs 100 + 60 by 50, and the margins add 8 on each side, giving 176 by 66. Centred in
  // 1000 by 600 that starts at (412, 267).
  EXPECT_EQ(margin->size, glm::vec2(176, 66));
  EXPECT_EQ(margin->position, glm::vec2(412, 267));
  EXPECT_EQ(b->get_global_position(), glm::vec2(412 + 8 + 100, 267 + 8));
  // A asks for a height of 30 only, but is stretched to the row's 50, which B sets.
  EXPECT_EQ(a->size, glm::vec2(100, 50));

  // Grid: columns as wide as their widest cell.
  auto* grid = add(std::make_unique<GridContainer>());
  grid->columns = 2;
  grid->add_theme_constant_override("h_separation", 5);
  grid->add_theme_constant_override("v_separation", 5);
  std::vector<Control*> cells;
  // Filled row by row into two columns: widths 10, 40 and 1 share the first, 30 and 5 the second.
  // The columns become 40 and 30 wide, the rows 20, 15 and 1 high.
  const glm::vec2 mins[] = {{10, 10}, {30, 20}, {40, 15}, {5, 5}, {1, 1}};
  for (auto m : mins) {
    auto c = std::make_unique<Control>();
    c->custom_minimum_size = m;
    cells.push_back(grid->add_child(std::move(c)));
  }
  grid->size = grid->get_combined_minimum_size();
  grid->sort_children();
  EXPECT_EQ(grid->size, glm::vec2(40 + 5 + 30, 20 + 15 + 1 + 10));
  EXPECT_EQ(cells[1]->position, glm::vec2(45, 0));
  EXPECT_EQ(cells[3]->position, glm::vec2(45, 25));
  // The fifth cell opens the third row, at 20 + 5 + 15 + 5 = 45.
  EXPECT_EQ(cells[4]->position, glm::vec2(0, 45));

  // Scroll: a taller column is narrowed for the bar and scrolled only as far
  // as a control needs to come into view.
  auto* scroll = add(std::make_unique<ScrollContainer>());
  scroll->size = {200, 100};
  auto* column = scroll->add_child(std::make_unique<VBoxContainer>());
  column->add_theme_constant_override("separation", 0);
  std::vector<Control*> rows;
  for (int i = 0; i < 5; ++i) {
    auto c = std::make_unique<Control>();
    c->custom_minimum_size = {10, 60};
    rows.push_back(column->add_child(std::move(c)));
  }
  tree.step(1.0 / 60.0);
  // Five rows of 60 make 300, and a view of 100 leaves 200 to scroll.
  EXPECT_FLOAT_EQ(scroll->get_max_scroll(), 200.0f);
  EXPECT_FLOAT_EQ(column->size.x, 200.0f - ScrollContainer::BAR_WIDTH - ScrollContainer::BAR_GAP);
  scroll->ensure_control_visible(rows[3]);  // spans 180..240
  // The row ends at 240, so 240 - 100 = 140 is the smallest offset that shows all of it.
  EXPECT_FLOAT_EQ(scroll->scroll_vertical, 140.0f);
  scroll->ensure_control_visible(rows[3]);  // already in view
  EXPECT_FLOAT_EQ(scroll->scroll_vertical, 140.0f);
  scroll->ensure_control_visible(rows[2]);  // 120..180: up to its top
  EXPECT_FLOAT_EQ(scroll->scroll_vertical, 120.0f);
  scroll->ensure_control_visible(rows[0]);
  EXPECT_FLOAT_EQ(scroll->scroll_vertical, 0.0f);
  scroll->ensure_control_visible(cells[0]);  // not inside: nothing moves
  EXPECT_FLOAT_EQ(scroll->scroll_vertical, 0.0f);
  // One row of 60 is left, which fits into 100, so the column gets the bar's width back.
  for (int i = 1; i < 5; ++i) rows[i]->visible = false;
  tree.step(1.0 / 60.0);
  EXPECT_FLOAT_EQ(column->size.x, 200.0f);  // fits: no bar
}

TEST_F(UiTest, TabsSwitchByClickAndByCode) {
  auto* tabs = add(std::make_unique<TabContainer>("Tabs"));
  tabs->size = {600, 400};
  auto* first = tabs->add_child(std::make_unique<Control>("Servers"));
  auto* second = tabs->add_child(std::make_unique<Control>("Galaxies"));
  tabs->set_tab_title(1, "My Galaxies");
  std::vector<int> changes;
  tabs->tab_changed.connect([&](int i) { changes.push_back(i); });
  tree.step(1.0 / 60.0);
  EXPECT_TRUE(first->visible);
  EXPECT_FALSE(second->visible);
  // The page starts below the title bar and so does not cover the titles.
  EXPECT_EQ(first->position.y, tabs->get_tab_bar_height());

  // Find the second title on the bar and click it.
  glm::vec2 at(0.0f, tabs->get_tab_bar_height() * 0.5f);
  while (tabs->get_tab_at(at) != 1 && at.x < 600) at.x += 4.0f;
  // The probe above walks along the bar in steps of 4 until it meets the second title, so the test
  // depends on no title width. The bound of 600 ends the search, and this check stops the test if
  // nothing was found.
  ASSERT_EQ(tabs->get_tab_at(at), 1);
  click(at);
  EXPECT_EQ(tabs->get_current_tab(), 1);
  EXPECT_FALSE(first->visible);
  EXPECT_TRUE(second->visible);
  EXPECT_EQ(tabs->get_tab_title(1), "My Galaxies");
  // A tab without a title of its own shows the name of its child node.
  EXPECT_EQ(tabs->get_tab_title(0), "Servers");

  tabs->set_current_tab(0);
  tabs->set_current_tab(0);  // no change, no second signal
  tabs->set_current_tab(7);  // out of range: ignored
  // The 1 comes from the click and the 0 from the first of the three calls.
  EXPECT_EQ(changes, (std::vector<int>{1, 0}));
  EXPECT_TRUE(first->visible);
}

TEST_F(UiTest, SliderAndListFollowTheMouse) {
  auto* slider = add(std::make_unique<HSlider>());
  slider->position = {0, 0};
  slider->size = {200, 20};
  slider->min_value = 0.0;
  slider->max_value = 1.0;
  slider->step = 0.1;
  std::vector<double> values;
  slider->value_changed.connect([&](double v) { values.push_back(v); });
  // 150 of 200 pixels is 0.75, halfway between two steps, and goes up to 0.8. The tolerance allows
  // for 0.1 having no exact binary form.
  click({150, 10});
  ASSERT_EQ(values.size(), 1u);
  EXPECT_NEAR(values[0], 0.8, 1e-9);  // 0.75 snapped to the step
  // Values set by code are held to the range as well: 5.0 ends at the maximum of 1.0.
  slider->set_value(5.0);
  EXPECT_DOUBLE_EQ(slider->get_value(), 1.0);

  auto* list = add(std::make_unique<ItemList>());
  list->position = {0, 100};
  list->size = {200, 300};
  for (auto t : {"Alpha", "Beta", "Gamma"}) list->add_item(t);
  list->set_item_disabled(2, true);
  int selected = -1;
  list->item_selected.connect([&](int i) { selected = i; });
  float rh = list->get_row_height();
  // Row i has its middle at i + 0.5 row heights, so 1.5 hits the second entry. Asking the list for
  // the height keeps this right for any font.
  click({20, 100 + rh * 1.5f});
  EXPECT_EQ(selected, 1);
  click({20, 100 + rh * 2.5f});  // disabled row
  EXPECT_EQ(list->get_selected(), 1);
  // The earlier click gave the list the keyboard, so Up moves the selection from entry 1 to 0 and
  // reports it like a click.
  key(keys::UP);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(selected, 0);
}

TEST_F(UiTest, SpinBoxTakesTypedNumbersAndSteps) {
  auto* spin = add(std::make_unique<SpinBox>());
  spin->position = {0, 0};
  spin->size = {120, 28};
  spin->min_value = -100.0;
  spin->max_value = 100.0;
  spin->step = 10.0;
  tree.step(1.0 / 60.0);
  click({60, 14});
  ASSERT_TRUE(spin->get_line_edit()->has_focus());
  // The field must be empty before typing; with old text in front, "-47" would be part of
  // something that is no number.
  key(keys::BACKSPACE);
  type("-47");
  key(keys::ENTER);
  tree.step(1.0 / 60.0);
  // -47 lies nearer to -50 than to -40, and the text is rewritten to match the value that was
  // accepted.
  EXPECT_DOUBLE_EQ(spin->get_value(), -50.0);  // snapped to the step
  EXPECT_EQ(spin->get_line_edit()->get_text(), "-50");
  key(keys::UP);
  tree.step(1.0 / 60.0);
  EXPECT_DOUBLE_EQ(spin->get_value(), -40.0);
  // Text that is no number puts the value back.
  for (const char* bad : {"12abc", "nan", "inf", ""}) {
    // Adds the current string to any failure message, so the case that failed can be told from the
    // others. Common parsers accept "nan" and "inf", so these have to be turned down explicitly.
    SCOPED_TRACE(bad);
    spin->get_line_edit()->set_text(bad);
    spin->apply_text();
    EXPECT_DOUBLE_EQ(spin->get_value(), -40.0);
    EXPECT_EQ(spin->get_line_edit()->get_text(), "-40");
  }
  // A valid number in exponent form but far out of range: it is clamped to the maximum, not
  // rejected.
  spin->get_line_edit()->set_text("1e9");
  spin->apply_text();
  EXPECT_DOUBLE_EQ(spin->get_value(), 100.0);
  // A value set by code shows once the field is left.
  spin->get_line_edit()->release_focus();
  spin->set_value(20.0);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(spin->get_line_edit()->get_text(), "20");
}

TEST_F(UiTest, ConfirmationDialogIsModalAndReportsTheChoice) {
  auto* behind = add(std::make_unique<Button>("Behind", "X"));
  behind->size = {100, 100};
  int behind_presses = 0;
  behind->pressed.connect([&] { ++behind_presses; });
  auto* dlg = add(std::make_unique<ConfirmationDialog>());
  dlg->dialog_text = "Leave the galaxy?";
  int ok = 0, cancel = 0;
  dlg->confirmed.connect([&] { ++ok; });
  dlg->canceled.connect([&] { ++cancel; });
  dlg->popup_centered();
  tree.step(1.0 / 60.0);
  // Straight onto the button behind the open dialog, which must not get the click.
  click({50, 50});
  EXPECT_EQ(behind_presses, 0);
  Button* okb = dlg->get_ok_button();
  click(okb->get_global_position() + okb->size * 0.5f);
  EXPECT_EQ(ok, 1);
  EXPECT_FALSE(dlg->visible);
  // The same click goes through once OK has closed the dialog, so the block ends with it.
  click({50, 50});
  EXPECT_EQ(behind_presses, 1);
  dlg->popup_centered();
  key(keys::ESCAPE);
  tree.step(1.0 / 60.0);
  // Exactly one: Escape counts as cancelling, while neither the click beside the dialog nor OK
  // did.
  EXPECT_EQ(cancel, 1);
}

TEST_F(UiTest, OptionButtonOpensAListAndReportsThePick) {
  auto* opt = add(std::make_unique<OptionButton>("Mode"));
  opt->position = {100, 100};
  opt->size = {160, 30};
  opt->add_item("All modes", 10);
  opt->add_item("Deathmatch", 20);
  opt->add_item("Capture the flag", 30);
  // The first item added is selected without any call, and the button shows its text.
  EXPECT_EQ(opt->get_selected(), 0);
  EXPECT_EQ(opt->text, "All modes");
  std::vector<int> picks;
  opt->item_selected.connect([&](int i) { picks.push_back(i); });

  click({150, 115});
  ASSERT_TRUE(opt->is_popup_open());
  ItemList* list = opt->get_popup_list();
  // The list places itself, so the point is worked out from its position: 2.5 row heights down is
  // the middle of the third entry.
  glm::vec2 row2 = list->get_global_position() + glm::vec2(20.0f, list->get_row_height() * 2.5f);
  click(row2);
  tree.step(1.0 / 60.0);
  // The signal carries the index 2, while get_selected_id() gives the 30 passed to add_item. The
  // two must not be mixed up.
  EXPECT_EQ(picks, std::vector<int>{2});
  EXPECT_EQ(opt->get_selected_id(), 30);
  EXPECT_EQ(opt->text, "Capture the flag");
  EXPECT_FALSE(opt->is_popup_open());

  // A click outside the open list closes it and picks nothing.
  click({150, 115});
  ASSERT_TRUE(opt->is_popup_open());
  click({900, 600});
  tree.step(1.0 / 60.0);
  EXPECT_FALSE(opt->is_popup_open());
  EXPECT_EQ(picks.size(), 1u);
}

TEST_F(UiTest, TouchButtonsHoldTheirActionAndFingersWorkTheControls) {
  tree.input().add_action("fire_bullet");
  auto* fire = add(std::make_unique<TouchScreenButton>("Fire"));
  fire->action = "fire_bullet";
  // Lets a finger that went down elsewhere press the button by sliding onto it, which finger 2
  // does below.
  fire->passby_press = true;
  fire->position = {1000, 500};
  fire->size = {100, 100};

  touch({1050, 550}, true, 1);
  tree.step(1.0 / 60.0);
  EXPECT_TRUE(fire->is_pressed());
  EXPECT_TRUE(tree.input().is_action_pressed("fire_bullet"));
  drag({10, 10}, 1);  // the finger slides off
  tree.step(1.0 / 60.0);
  // Sliding off lets go of the action although the finger is still on the screen; otherwise the
  // ship would go on firing.
  EXPECT_FALSE(tree.input().is_action_pressed("fire_bullet"));
  drag({1020, 520}, 2);  // another finger slides on
  tree.step(1.0 / 60.0);
  EXPECT_TRUE(fire->is_pressed());
  // Finger 2 never sent a touch-down, yet its lifting must release the action it holds.
  touch({1020, 520}, false, 2);
  tree.step(1.0 / 60.0);
  EXPECT_FALSE(fire->is_pressed());
  EXPECT_FALSE(tree.input().is_action_pressed("fire_bullet"));

  // The first finger taps ordinary buttons.
  auto* b = add(std::make_unique<Button>("Launch", "LAUNCH"));
  b->position = {100, 100};
  b->size = {100, 40};
  int presses = 0;
  b->pressed.connect([&] { ++presses; });
  // Index 0 acts on ordinary controls as a mouse click would. One tap must count once.
  touch({120, 110}, true, 0);
  touch({120, 110}, false, 0);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(presses, 1);
}

}  // namespace
