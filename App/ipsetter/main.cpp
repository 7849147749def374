// ipsetter: the one-shot address tool run at start-up.
#include <cstdio>

#include "IpSetter.h"

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    IpsetterMain();
    return 0;
}
