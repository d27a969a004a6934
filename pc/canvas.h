// A cairo drawing that ends up in an SVG, PNG or PDF file, chosen by the file's ending.
#pragma once

#include <string>

#include <cairo.h>

namespace qorax
{
class Canvas
{
public:
    // Throws InputError naming the path when its ending is none of `endings` (".svg",
    // ".png", ".pdf") or the file cannot be made.
    Canvas(const std::string& path, double width, double height, const std::string& endings = ".svg .png .pdf");
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* context() const { return cr_; }
    double width() const { return width_; }
    double height() const { return height_; }
    // Writes the file; throws InputError naming it when that fails.
    void finish();

private:
    std::string path_;
    double width_;
    double height_;
    bool png_ = false;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// The traces' colours, one a file, in order.
void setTraceColour(cairo_t* cr, size_t index);
void setFont(cairo_t* cr, double size, bool bold = false);
// Text placed by its ink: align 0 puts the left (top) edge at x (y), 1 the right (bottom)
// edge, 0.5 the middle; turned by angle (radians) about that point.
void drawText(cairo_t* cr, const std::string& s, double x, double y, double alignX, double alignY,
              double angle = 0);
}  // namespace qorax
