/*
 * Opens a cairo surface for a picture file and supplies the text, font and colour helpers used to
 * draw on it. The constructor picks the surface by the path's ending and paints it white; callers
 * draw through context() and then call finish(). An image surface lives in memory until finish()
 * writes the PNG. The destructor only releases, so without finish() a failed write goes
 * unreported.
 */
#include "canvas.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <fontconfig/fontconfig.h>

#include "errors.h"
#include "file_ending.h"

namespace qorax
{
Canvas::Canvas(const std::string& path, double width, double height, const std::string& endings)
    : path_(path), width_(width), height_(height)
{
    const std::string kind = fileEnding(path);
    // The added spaces make this a whole-word search: ".pn" is not found in " .svg .png .pdf ",
    // though it is part of ".png".
    if (kind.empty() || (" " + endings + " ").find(" " + kind + " ") == std::string::npos)
        throw InputError(path + ": the picture's name must end in one of " + endings);
    if (kind == ".svg")
        surface_ = cairo_svg_surface_create(path.c_str(), width, height);
    else if (kind == ".pdf")
        surface_ = cairo_pdf_surface_create(path.c_str(), width, height);
    else
    {
        png_ = true;
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
    }
    // Cairo returns an error surface, not null. The destructor does not run when a constructor
    // throws, so the surface is released here.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface_);
        throw InputError(path + ": cannot be written");
    }
    cr_ = cairo_create(surface_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
}

Canvas::~Canvas()
{
    // Cairo allows its static data to be reset only when none of its objects remain, so these go
    // first and no other Canvas may be alive.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    // The fonts' caches would otherwise outlive the program, which a leak check reports.
    cairo_debug_reset_static_data();
    FcFini();
}

void Canvas::finish()
{
    cairo_surface_flush(surface_);
    // The PNG must be written before the surface is finished, as a finished one can no longer be
    // read.
    cairo_status_t status = png_ ? cairo_surface_write_to_png(surface_, path_.c_str()) : CAIRO_STATUS_SUCCESS;
    cairo_surface_finish(surface_);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface_);
    if (status != CAIRO_STATUS_SUCCESS)
        throw InputError(path_ + ": cannot be written (" + cairo_status_to_string(status) + ")");
}

void drawText(cairo_t* cr, const std::string& s, double x, double y, double alignX, double alignY, double angle)
{
    cairo_text_extents_t ext;
    cairo_text_extents(cr, s.c_str(), &ext);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    // Puts the ink's top at -height * alignY. With height 10, y_bearing -8 and alignY 0.5, the
    // baseline is 5 - 2 = 3, so the ink runs from -5 to 5.
    cairo_move_to(cr, -ext.width * alignX - ext.x_bearing, ext.height * (1 - alignY) - (ext.height + ext.y_bearing));
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
}

void setTraceColour(cairo_t* cr, size_t index)
{
    static constexpr double kColours[][3] = {{0.12, 0.47, 0.71}, {0.84, 0.15, 0.16}, {0.17, 0.63, 0.17},
                                             {0.58, 0.40, 0.74}, {1.00, 0.50, 0.05}, {0.55, 0.34, 0.29},
                                             {0.89, 0.47, 0.76}, {0.50, 0.50, 0.50}};
    // Index 8 starts again at the first colour.
    const auto& c = kColours[index % (sizeof kColours / sizeof kColours[0])];
    cairo_set_source_rgb(cr, c[0], c[1], c[2]);
}

void setFont(cairo_t* cr, double size, bool bold)
{
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}
}  // namespace qorax
