// Program load: every initialised variable back to the value the image gives it. DOS
// loads a fresh image for every run; a host that runs the demo more than once in one
// process calls load() first to get the same start.
#include <cstring>

#include "demo/content.h"
#include "demo/demo.h"
#include "ega/ega.h"
#include "timer/scroller.h"
#include "timer/timer.h"
#include "video/graphics.h"

namespace {
// The image's bytes of a variable, kept from before anything ran (the variables here
// are constant-initialised, so they hold their image values during dynamic
// initialisation).
template <class T> struct Image {
    T& variable;
    T value;
    explicit Image(T& v) : variable(v) { std::memcpy(&value, &v, sizeof(T)); }
    void restore() const { std::memcpy(&variable, &value, sizeof(T)); }
};
template <class T> Image(T&) -> Image<T>;

const Image logoPalImage{logoPal};
const Image donutPalImage{donutPal};
const Image scrollPosImage{scrollPos};
const Image scrollImage{scroll};
const Image scrollLengthImage{scrollLength};
const Image charSetImage{pCharSet};
const Image backBufferImage{pBackBuffer};
const Image planesImage{enabledPlanes};
const Image bitsImage{enabledBits};
const Image old1CImage{Old1C};
const Image rateImage{rate};
const Image timerImage{timer};
const Image delayImage{delayTime};
const Image bottomImage{bottomTime};
} // namespace

namespace demo {
void load() {
    // DOS gives a program's memory back when it ends: the torus buffers of an earlier
    // run (allocated by the mesh builders with new[]) go, and the record starts empty.
    delete[] torus.vertices;
    delete[] torus.transformed;
    delete[] torus.indices;
    delete[] torus.colors;
    torus = Mesh{};
    logoPalImage.restore();
    donutPalImage.restore();
    scrollPosImage.restore();
    scrollImage.restore();
    scrollLengthImage.restore();
    charSetImage.restore();
    backBufferImage.restore();
    planesImage.restore();
    bitsImage.restore();
    old1CImage.restore();
    rateImage.restore();
    timerImage.restore();
    delayImage.restore();
    bottomImage.restore();
    doSwap = 0;
}
} // namespace demo
