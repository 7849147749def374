// splashfb: draws the boot picture on frame buffer 0 and leaves it there.
#include "SplashFb.h"

int main() {
    display_image();
    return 0;
}
