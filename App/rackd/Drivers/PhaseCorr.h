#pragma once
// Correlation of one channel pair over its last four blocks of sums.

class cPhaseCorr {
public:
    cPhaseCorr();
    void reset();
    void add(double AxA, double AxB, double BxB);
    // -1..1; 0 until four blocks are stored or when either channel is silent.
    double calcCorr() const;

    double mfAxA[4];
    double mfAxB[4];
    double mfBxB[4];
    int mlIndex;
    int mlNoElems;
};
