// Draws a picture of a song's music (picture/) onto any QPainter, as a
// PictureView places it, and writes it as a PNG or an SVG file. A window
// that shows the picture adds only its zoom, scroll, clicks and playhead.
#pragma once

#include "picture/picture.h"
#include "picture/picture_view.h"

#include <QByteArray>
#include <QImage>

#include <optional>
#include <string>

class QPainter;

// Light or dark surroundings; both palettes keep apart for colour-blind
// readers, and every warning also has its own hatching or shape.
enum class PlotTheme { kLight, kDark };

// Draws the whole view: module bands, each row's notes, drums, line
// starts, drops, waits, line warnings and buffer fill, the note names and
// the seconds scale. The painter's own transform is kept, so a widget can
// scroll or scale it; the view gives the surface's size in pixels.
void PaintPicture(QPainter& painter, const Picture& picture, const PictureView& view,
                  PlotTheme theme = PlotTheme::kLight);

// A thin line across every row at `tick`, for what is playing now.
void PaintPlayhead(QPainter& painter, const PictureView& view, double tick,
                   PlotTheme theme = PlotTheme::kLight);

// The view drawn into an image of its size.
QImage PlotImage(const Picture& picture, const PictureView& view,
                 PlotTheme theme = PlotTheme::kLight);
// The bytes of a PNG file of the view.
QByteArray PlotPng(const Picture& picture, const PictureView& view);
// The bytes of an SVG file of the view, `view.Width()` pixels wide. Each
// kind of bar stands in groups of its own class: "note-bars written",
// "note-bars game", "note-bars game-ready", "note-bars dropped" (notes of
// the written row's lines that the game drops) and "drum-marks ..."
// likewise, one <rect> per bar; bars narrower than a pixel share one.
QByteArray PlotSvg(const Picture& picture, const PictureView& view);

enum class PlotFormat { kPng, kSvg };
// The format a file name asks for by its ending (".png", ".svg", any case).
std::optional<PlotFormat> PlotFormatOf(const std::string& path);

// Writes the view to `path` through fileio's replace-on-commit writer:
// complete or not at all. Gives nullopt on success, else one line naming
// the file and the problem; `warning` receives the writer's note.
std::optional<std::string> WritePlot(const std::string& path, PlotFormat format,
                                     const Picture& picture, const PictureView& view,
                                     std::string* warning = nullptr);
