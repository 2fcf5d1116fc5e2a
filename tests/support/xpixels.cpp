/*
 * Copies a window's contents out of the X server as plain RGB values.
 */
#include "xpixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

std::vector<uint32_t> XWindowPixels(void* display, unsigned long window, int& width, int& height) {
    Display* x = static_cast<Display*>(display);
    XWindowAttributes attributes;
    // Waits until the server has handled the requests queued on this connection, so earlier
    // drawing is in the picture.
    XSync(x, False);
    std::vector<uint32_t> pixels;
    if (!XGetWindowAttributes(x, window, &attributes)) return pixels;
    width = attributes.width;
    height = attributes.height;
    XImage* image =
        XGetImage(x, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    // XGetPixel deals with the image's byte order and pixel size; the mask drops bits above the 24
    // colour bits.
    for (int py = 0; py < height; py++)
        for (int px = 0; px < width; px++)
            pixels.push_back(uint32_t(XGetPixel(image, px, py)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}
