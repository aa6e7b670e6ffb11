/*
 * Draws the controls over the window through Dear ImGui's draw lists, without using its widgets.
 * init() creates the context, loads the fonts, starts the GL backend and gives the Gui its text
 * measurement; it must succeed before render() is called. Each frame render() lays out the Gui,
 * walks the controls in draw order, and sets the origin, scale and tint that the canvas applies
 * while a control draws itself. The collected shapes go to the GPU in one step at the end.
 */
#include "engine/render/backend/gl.h"

#include "engine/ui/backend/ui_renderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "engine/core/scene_tree.h"
#include <filesystem>
#include "engine/os/platform.h"
#include "engine/render/backend/gl_texture_cache.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/image.h"
#include "engine/ui/canvas.h"
#include "engine/ui/control.h"
#include "engine/ui/gui.h"

namespace vz {

namespace {

// Font sizes baked into the atlas; text picks the nearest larger one.
constexpr float FONT_SIZES[] = {12, 16, 20, 26, 34, 48, 64};
// Tried in order; the first path that exists is used for all sizes.
const char* FONT_FILES[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                            "/usr/share/fonts/dejavu/DejaVuSans.ttf"};

ImU32 to_u32(glm::vec4 c) {
  c = glm::clamp(c, glm::vec4(0.0f), glm::vec4(1.0f));
  return IM_COL32(static_cast<int>(c.r * 255.0f + 0.5f), static_cast<int>(c.g * 255.0f + 0.5f),
                  static_cast<int>(c.b * 255.0f + 0.5f), static_cast<int>(c.a * 255.0f + 0.5f));
}

// Twice the signed area of triangle abc, whose sign tells which way the corner turns: (0,0),
// (1,0), (0,1) gives +1, and swapping the last two gives -1.
float cross2(glm::vec2 a, glm::vec2 b, glm::vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Ear clipping for simple polygons (either winding).
std::vector<int> triangulate(const std::vector<glm::vec2>& pts) {
  std::vector<int> out;
  const int n = static_cast<int>(pts.size());
  if (n < 3) return out;
  // The shoelace sum, twice the signed area; only its sign is used, to find the winding.
  float area = 0.0f;
  for (int i = 0; i < n; ++i) area += pts[i].x * pts[(i + 1) % n].y - pts[(i + 1) % n].x * pts[i].y;
  std::vector<int> idx(n);
  // A negative winding is walked backwards, so the tests below can take a positive cross product
  // to mean a convex corner.
  for (int i = 0; i < n; ++i) idx[i] = area >= 0.0f ? i : n - 1 - i;
  int guard = n * n;
  while (idx.size() > 3 && guard-- > 0) {
    bool cut = false;
    for (std::size_t i = 0; i < idx.size(); ++i) {
      int a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
      // A reflex or straight corner cannot be cut off as an ear.
      if (cross2(pts[a], pts[b], pts[c]) <= 0.0f) continue;
      bool inside = false;
      for (int k : idx) {
        if (k == a || k == b || k == c) continue;
        // A point on an edge counts as inside too, which rejects the ear.
        if (cross2(pts[a], pts[b], pts[k]) >= 0 && cross2(pts[b], pts[c], pts[k]) >= 0 &&
            cross2(pts[c], pts[a], pts[k]) >= 0) {
          inside = true;
          break;
        }
      }
      if (inside) continue;
      out.insert(out.end(), {a, b, c});
      // Cutting the ear removes only its tip b. A square 0,1,2,3 first yields triangle 3,0,1, and
      // the remaining 1,2,3 is added after the loop.
      idx.erase(idx.begin() + static_cast<long>(i));
      cut = true;
      break;
    }
    if (!cut) break;  // degenerate outline: draw what we have
  }
  if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
  return out;
}

}  // namespace

// The canvas handed to each control. Its drawing methods need `dl`, which is set only while
// render() runs.
struct UiRenderer::Impl : public Canvas {
  ImGuiContext* ctx = nullptr;
  // Kept in ascending size order, which font_for() relies on.
  std::vector<std::pair<float, ImFont*>> fonts;
  Renderer* renderer = nullptr;
  ImDrawList* dl = nullptr;
  // The control being drawn: local -> window pixels, and its tint.
  glm::vec2 origin{0.0f};
  glm::vec2 gscale{1.0f};
  glm::vec4 tint{1.0f};
  GlTextureCache textures{true};
  bool backend_ready = false;
  // The tree may outlive us: its text measurement checks this first.
  std::shared_ptr<int> alive = std::make_shared<int>(0);

  // The textures and the GL backend are released while their ImGui context still exists and is
  // current. `backend_ready` skips the shutdown when the backend never started.
  ~Impl() override {
    if (!ctx) return;
    ImGui::SetCurrentContext(ctx);
    textures.clear();
    if (backend_ready) ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(ctx);
  }

  // Takes the first baked size that is at least px - 0.5: 18 px uses the 20 font at scale 0.9,
  // while 16.4 px still uses the 16 font. Anything above 64.5 px stretches the largest one.
  // `fonts` must not be empty.
  ImFont* font_for(float px, float& scale_out) {
    for (auto& [sz, f] : fonts)
      if (sz >= px - 0.5f) {
        scale_out = px / sz;
        return f;
      }
    scale_out = px / fonts.back().first;
    return fonts.back().second;
  }

  // Measures in the control's own units, before its global scale, with no wrapping. The height is
  // at least 1.17 times the font size, so size 20 reports 23.4 or more, even for empty text.
  glm::vec2 measure(const std::string& text, int font_size) {
    float px = static_cast<float>(std::max(1, font_size));
    float k = 1.0f;
    ImFont* f = font_for(px, k);
    ImVec2 s = f->CalcTextSizeA(px, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
    return {s.x, std::max(s.y, px * 1.17f)};
  }

  // Local point to window pixels: with origin (100, 50) and scale 2, the point (10, 5) lands on
  // (120, 60).
  ImVec2 g(glm::vec2 p) const {
    glm::vec2 q = origin + p * gscale;
    return {q.x, q.y};
  }
  ImU32 col(glm::vec4 c) const { return to_u32(c * tint); }
  // Widths follow the larger axis scale and never fall below one pixel, so thin lines survive when
  // the interface is scaled down.
  float w(float width) const { return std::max(1.0f, width * std::max(gscale.x, gscale.y)); }


  // Canvas
  void draw_line(glm::vec2 a, glm::vec2 b, glm::vec4 c, float width) override {
    dl->AddLine(g(a), g(b), col(c), w(width));
  }
  void draw_polyline(const std::vector<glm::vec2>& pts, glm::vec4 c, float width, bool closed) override {
    if (pts.size() < 2) return;
    std::vector<ImVec2> v;
    v.reserve(pts.size());
    for (auto p : pts) v.push_back(g(p));
    dl->AddPolyline(v.data(), static_cast<int>(v.size()), col(c), closed ? ImDrawFlags_Closed : 0, w(width));
  }
  void draw_arc(glm::vec2 center, float radius, float a0, float a1, int n, glm::vec4 c, float width) override {
    // n counts points, not segments. At least 2 keeps the division by n - 1 valid, and the last
    // point falls on a1: 5 points from 0 to pi are pi/4 apart.
    n = std::clamp(n, 2, 1024);
    std::vector<glm::vec2> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n - 1);
      pts.push_back(center + radius * glm::vec2(std::cos(a), std::sin(a)));
    }
    draw_polyline(pts, c, width, false);
  }
  void draw_circle(glm::vec2 center, float radius, glm::vec4 c) override {
    float r = radius * std::max(gscale.x, gscale.y);
    // Segments grow with the radius in pixels, within limits: radius 10 would give 7 and is raised
    // to 12, radius 200 would give 140 and is lowered to 96.
    dl->AddCircleFilled(g(center), r, col(c), std::clamp(static_cast<int>(r * 0.7f), 12, 96));
  }
  void draw_rect(glm::vec2 pos, glm::vec2 size, glm::vec4 c, bool filled, float width, float radius) override {
    // The smaller axis scale is used, so uneven scaling does not make the corners too large for
    // the short side.
    float r = radius * std::min(gscale.x, gscale.y);
    if (filled) dl->AddRectFilled(g(pos), g(pos + size), col(c), r);
    else dl->AddRect(g(pos), g(pos + size), col(c), r, 0, w(width));
  }
  void draw_polygon(const std::vector<glm::vec2>& pts, glm::vec4 c) override {
    if (pts.size() < 3) return;
    ImU32 cc = col(c);
    const std::size_t n = pts.size();
    // Corners that turn both ways mark the outline as concave; straight corners count for neither
    // side.
    bool pos = false, neg = false;
    for (std::size_t k = 0; k < n; ++k) {
      float z = cross2(pts[k], pts[(k + 1) % n], pts[(k + 2) % n]);
      pos |= z > 0.0f;
      neg |= z < 0.0f;
    }
    if (!(pos && neg)) {
      std::vector<ImVec2> v;
      for (auto p : pts) v.push_back(g(p));
      dl->AddConvexPolyFilled(v.data(), static_cast<int>(v.size()), cc);
      return;
    }
    // Concave: triangles without edge fringes, so no seams show between them.
    ImDrawListFlags saved = dl->Flags;
    dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
    auto tris = triangulate(pts);
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3)
      dl->AddTriangleFilled(g(pts[tris[i]]), g(pts[tris[i + 1]]), g(pts[tris[i + 2]]), cc);
    // Restored so that shapes drawn later keep their smooth edges.
    dl->Flags = saved;
  }
  void draw_string(glm::vec2 pos, const std::string& text, int font_size, glm::vec4 c) override {
    if (text.empty()) return;
    // The font is chosen for the final pixel size, so size 16 at scale 2 asks for 32 px and draws
    // from the 34 font instead of enlarging the 16 one.
    float px = static_cast<float>(std::max(1, font_size)) * gscale.y;
    float k = 1.0f;
    ImFont* f = font_for(px, k);
    dl->AddText(f, px, g(pos), col(c), text.c_str(), text.c_str() + text.size());
  }
  glm::vec2 get_string_size(const std::string& text, int font_size) override { return measure(text, font_size); }
  void draw_texture_rect(const std::shared_ptr<Image>& img, glm::vec2 pos, glm::vec2 size, glm::vec4 m) override {
    GLuint id = textures.get(img);
    // An id of 0 means there is no texture to show, so nothing is drawn.
    if (!id) return;
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)), g(pos), g(pos + size), ImVec2(0, 0),
                 ImVec2(1, 1), col(m));
  }
  void draw_viewport(SubViewport* vp, glm::vec2 pos, glm::vec2 size) override {
    GLuint id = renderer ? renderer->get_viewport_texture(vp) : 0;
    if (!id) return;
    // Render targets are stored bottom row first.
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)), g(pos), g(pos + size), ImVec2(0, 1),
                 ImVec2(1, 0), col(glm::vec4(1.0f)));
  }
  void draw_style_box(const StyleBox& s, glm::vec2 pos, glm::vec2 size) override {
    float r = s.corner_radius * std::min(gscale.x, gscale.y);
    // Shadow, centre and border are drawn in that order, each over the one before. The shadow is
    // the box moved by its offset and grown by `shadow_size` on each side.
    if (s.shadow_size > 0.0f && s.shadow_color.a > 0.0f)
      dl->AddRectFilled(g(pos + s.shadow_offset - glm::vec2(s.shadow_size)),
                        g(pos + size + s.shadow_offset + glm::vec2(s.shadow_size)), col(s.shadow_color),
                        r + s.shadow_size);
    if (s.draw_center && s.bg_color.a > 0.0f) dl->AddRectFilled(g(pos), g(pos + size), col(s.bg_color), r);
    if (s.border_width > 0.0f && s.border_color.a > 0.0f) {
      // A stroke is centred on its path, so the path is moved in by half the width: a border of 4
      // runs 2 inside the edge and covers 0 to 4.
      float h = s.border_width * 0.5f;
      dl->AddRect(g(pos + glm::vec2(h)), g(pos + size - glm::vec2(h)), col(s.border_color), r, 0, w(s.border_width));
    }
  }
  // `true` intersects with the clip already in force, so a nested clip can only narrow it. Each
  // push needs its own pop_clip().
  void push_clip(glm::vec2 pos, glm::vec2 size) override { dl->PushClipRect(g(pos), g(pos + size), true); }
  void pop_clip() override { dl->PopClipRect(); }
};

UiRenderer::UiRenderer() : impl_(std::make_unique<Impl>()) {}
UiRenderer::~UiRenderer() = default;

bool UiRenderer::init(SceneTree& tree, Renderer* renderer) {
  auto& i = *impl_;
  i.renderer = renderer;
  i.ctx = ImGui::CreateContext();
  ImGui::SetCurrentContext(i.ctx);
  ImGuiIO& io = ImGui::GetIO();
  // Null names keep ImGui from writing its settings and log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // Pairs of first and last code point, ended by 0. Static because ImGui keeps the pointer and
  // reads it when the atlas is built, after this loop's configs are gone.
  static const ImWchar ranges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x0370, 0x03FF, 0x2000, 0x206F, 0x20A0, 0x20CF,
                                   0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x2500, 0x25FF, 0x2600, 0x26FF,
                                   0};
  std::string path;
  for (const char* f : FONT_FILES)
    if (std::filesystem::exists(f)) {
      path = f;
      break;
    }
  for (float sz : FONT_SIZES) {
    ImFont* f = nullptr;
    if (!path.empty()) {
      ImFontConfig cfg;
      cfg.OversampleH = 2;
      f = io.Fonts->AddFontFromFileTTF(path.c_str(), sz, &cfg, ranges);
    }
    // Falls back to the built-in font at the same size, so each entry of FONT_SIZES still gets a
    // font.
    if (!f) {
      ImFontConfig cfg;
      cfg.SizePixels = sz;
      f = io.Fonts->AddFontDefault(&cfg);
    }
    i.fonts.emplace_back(sz, f);
  }
  if (path.empty()) tree.os().push_warning("UI: DejaVu fonts not found, using the built-in font");
#ifdef __EMSCRIPTEN__
  const char* glsl = "#version 300 es";
#else
  const char* glsl = "#version 330 core";
#endif
  if (!ImGui_ImplOpenGL3_Init(glsl)) {
    tree.os().push_error("UI: could not set up the GL renderer for the interface");
    return false;
  }
  i.backend_ready = true;
  Impl* impl = &i;
  // Held weakly so that the callback does not keep the flag alive itself. Once the Impl is gone,
  // the callback uses the estimate and leaves `impl` alone.
  std::weak_ptr<int> alive = i.alive;
  tree.extension<Gui>().measure_text = [impl, alive](const std::string& text, int size) {
    return alive.expired() ? estimate_text_size(text, size) : impl->measure(text, size);
  };
  return true;
}

void UiRenderer::render(SceneTree& tree, glm::ivec2 window_px, double delta) {
  auto& i = *impl_;
  // ImGui's current context is global, so it is selected again each frame.
  ImGui::SetCurrentContext(i.ctx);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(window_px.x), static_cast<float>(window_px.y));
  // ImGui needs a positive time step; a delta of 0 becomes 0.0001 s and a long stall counts as 1
  // s.
  io.DeltaTime = static_cast<float>(std::clamp(delta, 1e-4, 1.0));
  // Drop textures of images that are gone.
  i.textures.drop_unused();
  Gui& gui = tree.extension<Gui>();
  // Layout comes first, because the positions and sizes read below depend on it.
  gui.layout();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  // This list covers the whole display and needs no ImGui window.
  i.dl = ImGui::GetBackgroundDrawList();
  for (Control* c : gui.draw_order()) {
    // Ancestors that clip their contents bound this control's drawing.
    glm::vec2 lo(-1e9f), hi(1e9f);
    bool clipped = false;
    // `self_modulate` tints this control alone, while `modulate` also reaches its descendants
    // through the walk below.
    glm::vec4 tint = c->modulate * c->self_modulate;
    for (Node* p = c->get_parent(); p; p = p->get_parent()) {
      auto* pc = dynamic_cast<Control*>(p);
      if (!pc) continue;
      tint *= pc->modulate;
      if (pc->clip_contents) {
        glm::vec2 a = pc->to_global({0.0f, 0.0f}), b = pc->to_global(pc->get_rect_size());
        // Each clipping ancestor narrows the bounds: spans 0..100 and 50..200 leave 50..100.
        // Taking the min and max of the corners keeps them ordered under a negative scale.
        lo = glm::max(lo, glm::min(a, b));
        hi = glm::min(hi, glm::max(a, b));
        clipped = true;
      }
    }
    // Skips only this control; its children have their own entries and tints, so one hidden by
    // `self_modulate` can still have visible children.
    if (tint.a <= 0.002f) continue;
    if (clipped && (hi.x <= lo.x || hi.y <= lo.y)) continue;
    i.origin = c->to_global({0.0f, 0.0f});
    i.gscale = c->get_global_scale();
    i.tint = tint;
    if (clipped) i.dl->PushClipRect(ImVec2(lo.x, lo.y), ImVec2(hi.x, hi.y), true);
    c->draw(i);
    if (clipped) i.dl->PopClipRect();
  }
  ImGui::Render();
  glViewport(0, 0, window_px.x, window_px.y);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  // The list is valid for this frame only, so the pointer is not kept.
  i.dl = nullptr;
}

}  // namespace vz
