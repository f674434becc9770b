#pragma once

// A rectangle on the sample-map canvas in content pixels: (x, y) is its top-left
// corner, and a width or height of 0 or below means it has no area. A plain value so
// the selection arithmetic needs no graphics module; the canvas converts its own
// rectangles with sample_map_canvas_geometry::toCanvasRect.
struct SampleMapCanvasRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    float getRight() const noexcept { return x + width; }
    float getBottom() const noexcept { return y + height; }
    bool hasArea() const noexcept { return width > 0.0f && height > 0.0f; }
};
