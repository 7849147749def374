/*
 * Keeps the last four blocks of product sums in a ring and derives a normalised correlation, Sab /
 * sqrt(Saa * Sbb), from their totals.
 */
#include "PhaseCorr.h"

#include <cmath>

cPhaseCorr::cPhaseCorr() { reset(); }

void cPhaseCorr::reset() {
    for (int i = 0; i < 4; i++) mfAxA[i] = mfAxB[i] = mfBxB[i] = 0.0;
    mlIndex = 0;
    mlNoElems = 0;
}

void cPhaseCorr::add(double AxA, double AxB, double BxB) {
    if (mlIndex > 3 || mlIndex < 0) mlIndex = 0;
    mfAxA[mlIndex] = AxA;
    mfAxB[mlIndex] = AxB;
    mfBxB[mlIndex] = BxB;
    mlIndex++;
    if (mlNoElems < 4) mlNoElems++;
}

double cPhaseCorr::calcCorr() const {
    if (mlNoElems < 4) return 0.0;
    double Saa = 0.0, Sab = 0.0, Sbb = 0.0;
    for (int i = 0; i < 4; i++) {
        Saa += mfAxA[i];
        Sab += mfAxB[i];
        Sbb += mfBxB[i];
    }
    if (Saa * Sbb <= 0.0) return 0.0;
    double d = std::sqrt(Saa * Sbb);
    // The negated test also catches NaN.
    if (!(d > 0.0)) return 0.0;
    double r = Sab / d;
    // Rounding can push the quotient slightly past 1 or -1.
    if (r > 1.0) r = 1.0;
    if (r < -1.0) r = -1.0;
    return r;
}
