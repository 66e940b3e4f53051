/*
 * Renders shipping documents with cairo and Pango. qr_png draws a QR code of a payload as a PNG.
 * pick_list_pdf lays out a form's entries as an A4 pick list, with a header and a QR code of the
 * form number on every page. Library objects are held in unique_ptrs with custom deleters, and
 * both outputs are streamed into a std::string through the append callback. Encoding or rendering
 * failures throw std::runtime_error.
 */
#include "resources/ship_documents.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace corvex::resources::shipping {

namespace {

using nlohmann::json;

struct QrDeleter {
  void operator()(QRcode* q) const { QRcode_free(q); }
};
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
struct FontDeleter {
  void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};
using Qr = std::unique_ptr<QRcode, QrDeleter>;
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Cairo = std::unique_ptr<cairo_t, CairoDeleter>;

// Quiet-zone width in modules on each side, so the drawn square is the code width plus 8 modules.
constexpr int kQuiet = 4;

Qr encode(const std::string& text) {
  // Encodes the raw bytes with an explicit length, so embedded NULs are kept, at error level M.
  // Version 0 lets the library pick the smallest symbol that fits.
  Qr q(QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
  if (!q) throw std::runtime_error("二维码生成失败");
  return q;
}

// Draws the code's dark modules as squares of `module` units from (x, y), quiet zone included.
void draw_qr(cairo_t* cr, const QRcode& q, double x, double y, double module) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, x, y, (q.width + 2 * kQuiet) * module, (q.width + 2 * kQuiet) * module);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // Only the low bit of each module byte marks a dark module. All dark squares are added to one
  // path and filled together at the end.
  for (int r = 0; r < q.width; ++r)
    for (int c = 0; c < q.width; ++c)
      if (q.data[r * q.width + c] & 1) cairo_rectangle(cr, x + (c + kQuiet) * module, y + (r + kQuiet) * module, module, module);
  cairo_fill(cr);
}

// The cairo write callback appends each chunk to the std::string passed as closure and never
// reports an error.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A missing or null key gives empty text, and a non-string value gives its JSON text, so the
// number 12 becomes "12".
std::string text(const json& obj, const char* key) {
  if (!obj.contains(key) || obj[key].is_null()) return "";
  return obj[key].is_string() ? obj[key].get<std::string>() : obj[key].dump();
}

class Writer {
 public:
  // One layout is created per Writer and reused; font and width are reset before each draw.
  explicit Writer(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {}
  void font(double size, bool bold) {
    std::unique_ptr<PangoFontDescription, FontDeleter> f(pango_font_description_from_string("WenQuanYi Micro Hei, Sans"));
    // Size is an absolute size in points, scaled to Pango units.
    pango_font_description_set_absolute_size(f.get(), size * PANGO_SCALE);
    pango_font_description_set_weight(f.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout_.get(), f.get());
  }
  // One line cut to `width` points with an ellipsis.
  void at(double x, double y, double width, const std::string& s) {
    pango_layout_set_width(layout_.get(), int(width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout_.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_text(layout_.get(), s.c_str(), int(s.size()));
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_.get());
  }

 private:
  cairo_t* cr_;
  std::unique_ptr<PangoLayout, LayoutDeleter> layout_;
};

}  // namespace

std::string qr_png(const std::string& payload) {
  Qr q = encode(payload);
  constexpr int kModule = 8;
  // A 21-module code, for example, gives (21 + 8) * 8 = 232 pixels per side.
  const int side = (q->width + 2 * kQuiet) * kModule;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side));
  Cairo cr(cairo_create(surface.get()));
  // With antialiasing off, module edges stay crisp because every module spans whole pixels.
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
  draw_qr(cr.get(), *q, 0, 0, kModule);
  cairo_surface_flush(surface.get());
  std::string out;
  if (cairo_surface_write_to_png_stream(surface.get(), append, &out) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("二维码图片生成失败");
  return out;
}

std::string pick_list_pdf(const json& form) {
  constexpr double kWidth = 595.28, kHeight = 841.89, kMargin = 36, kRow = 18;
  const std::string no = text(form, "formNo");
  std::string out;
  {
    // The PDF streams into out while it is drawn. The inner scope destroys the surface before out
    // is returned.
    Surface surface(cairo_pdf_surface_create_for_stream(append, &out, kWidth, kHeight));
    Cairo cr(cairo_create(surface.get()));
    Writer w(cr.get());
    // Columns: SKU, name, FNSKU, quantity, boxes, shelf (x and width in points).
    const struct {
      const char* head;
      double x, width;
    } cols[] = {{"SKU", kMargin, 100}, {"品名", 140, 150}, {"FNSKU", 294, 86}, {"数量", 384, 46}, {"箱数", 434, 40}, {"库位", 478, 81}};
    Qr q = encode(no);
    double y = 0;
    int page = 1;
    auto head = [&] {
      cairo_set_source_rgb(cr.get(), 0, 0, 0);
      w.font(18, true);
      w.at(kMargin, kMargin, 380, "拣货清单 " + no);
      w.font(10, false);
      std::string sub = "仓库: " + (text(form, "warehouseName").empty() ? "-" : text(form, "warehouseName")) +
                        "    合计: " + text(form, "totalQty") + " 件 / " + text(form, "totalBoxes") + " 箱    第 " +
                        std::to_string(page) + " 页";
      w.at(kMargin, kMargin + 26, 400, sub);
      // Scales the modules so the code plus its quiet zone fills 88 points; 29 modules in total
      // gives about 3.03 points each.
      const double module = 88.0 / double(q->width + 2 * kQuiet);
      draw_qr(cr.get(), *q, kWidth - kMargin - 88, kMargin - 8, module);
      // The table header starts 96 points below the top margin, below the title, the subtitle and
      // the code.
      y = kMargin + 96;
      cairo_set_source_rgb(cr.get(), 0, 0, 0);
      w.font(10, true);
      for (const auto& c : cols) w.at(c.x, y, c.width - 4, c.head);
      y += kRow;
      cairo_move_to(cr.get(), kMargin, y - 3);
      cairo_line_to(cr.get(), kWidth - kMargin, y - 3);
      cairo_set_line_width(cr.get(), 0.6);
      cairo_stroke(cr.get());
      w.font(10, false);
    };
    head();
    const json entries = form.value("entries", json::array());
    for (const auto& e : entries) {
      // Starts a new page when the next row would cross the bottom margin. head() then redraws the
      // header with the incremented page number and resets y.
      if (y + kRow > kHeight - kMargin) {
        cairo_show_page(cr.get());
        ++page;
        head();
      }
      const std::string cells[] = {text(e, "skuCode"),  text(e, "skuName"),  text(e, "fnsku"),
                                   text(e, "quantity"), text(e, "boxCount"), text(e, "shelf")};
      // Each cell is 4 points narrower than its column to leave a gap, and empty cells print "-".
      for (size_t i = 0; i < 6; ++i) w.at(cols[i].x, y, cols[i].width - 4, cells[i].empty() ? "-" : cells[i]);
      y += kRow;
    }
    if (entries.empty()) w.at(kMargin, y, 300, "无明细");
    cairo_show_page(cr.get());
    // The context is released and the surface finished before the status check, so errors raised
    // while finishing are also caught.
    cr.reset();
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("拣货清单生成失败");
  }
  return out;
}

}  // namespace corvex::resources::shipping
