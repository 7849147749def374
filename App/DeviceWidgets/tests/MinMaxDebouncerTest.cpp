/*
 * Checks a tracker of current, lowest and highest reading with optional limits, and a debouncer
 * that settles after 16 equal samples. Feed drives the debouncer through runs of samples and
 * compares its status after each one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Debouncer.h"
#include "MinMaxCur.h"

namespace {

TEST(MinMaxCur, StartsAtZeroWithoutChecking) {
    cMinMaxCur Reading;
    EXPECT_EQ(Reading.Min, 0);
    EXPECT_EQ(Reading.Max, 0);
    EXPECT_EQ(Reading.Cur, 0);
    EXPECT_FALSE(Reading.LimitsSet);
    EXPECT_FALSE(Reading.OutOfRange);
}

// Reset moves the starting extremes to 50; from the initial zeros Min would stay 0 for these
// positive readings.
TEST(MinMaxCur, TracksExtremesFromReset) {
    cMinMaxCur Reading;
    Reading.Reset(50, 50, 50);
    for (int Value : {55, 48, 52, 60, 49}) Reading.Update(Value);
    EXPECT_EQ(Reading.Cur, 49);
    EXPECT_EQ(Reading.Min, 48);
    EXPECT_EQ(Reading.Max, 60);
}

// 10 and 20 themselves are in range, 9 and 21 are out, and 15 after 21 clears the flag again.
TEST(MinMaxCur, LimitsAreInclusive) {
    struct Case {
        int Value;
        bool Out;
    };
    const Case Cases[] = {{10, false}, {20, false}, {9, true}, {21, true}, {15, false}, {-5, true}};
    cMinMaxCur Reading;
    Reading.SetLimits(10, 20);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Value);
        Reading.Update(C.Value);
        EXPECT_EQ(Reading.OutOfRange, C.Out);
    }
}

TEST(MinMaxCur, NoCheckingBeforeLimitsAndResetKeepsRangeState) {
    cMinMaxCur Reading;
    for (int Value : {-1000, 1000, 0}) {
        Reading.Update(Value);
        EXPECT_FALSE(Reading.OutOfRange);
    }
    Reading.SetLimits(0, 5);
    Reading.Update(6);
    EXPECT_TRUE(Reading.OutOfRange);
    // The flag still reflects the reading of 6 against the limit 5; Reset touches neither it nor
    // the limits.
    Reading.Reset(0, 0, 0);
    EXPECT_TRUE(Reading.OutOfRange);
    EXPECT_EQ(Reading.LowLimit, 0);
    EXPECT_EQ(Reading.HighLimit, 5);
}

// A run of equal samples and the status expected after each of them.
struct SampleRun {
    bool Sample;
    int Count;
    DebounceStatus_e After;
};

void Feed(cDebouncer& Debouncer, const std::vector<SampleRun>& Runs) {
    int Index = 0;
    for (const SampleRun& R : Runs) {
        for (int n = 0; n < R.Count; ++n, ++Index) {
            Debouncer.AddSample(R.Sample);
            // ASSERT leaves Feed at the first mismatch but not the calling test; Index counts
            // across the runs.
            ASSERT_EQ(Debouncer.Status, R.After) << "after sample " << Index;
        }
    }
}

TEST(Debouncer, StartsUnstable) {
    cDebouncer Debouncer;
    EXPECT_EQ(Debouncer.Status, DR_UNSTABLE);
    EXPECT_EQ(Debouncer.LastReadings, 0xAAAA);
    EXPECT_EQ(Debouncer.NumSamples, 0);
}

// One opposite sample undoes the progress: in the second sequence a single true discards 15
// falses, so 16 more are needed. NumSamples stops at 16, even after the 132 samples of the last
// sequence.
TEST(Debouncer, SequencesFromConstruction) {
    const std::vector<std::vector<SampleRun>> Sequences = {
        {{true, 15, DR_UNSTABLE}, {true, 1, DR_TRUE}},
        {{false, 15, DR_UNSTABLE}, {true, 1, DR_UNSTABLE}, {false, 15, DR_UNSTABLE}, {false, 1, DR_FALSE}},
        {{true, 15, DR_UNSTABLE}, {false, 1, DR_UNSTABLE}, {true, 15, DR_UNSTABLE}, {true, 1, DR_TRUE}},
        {{false, 15, DR_UNSTABLE},
         {false, 1, DR_FALSE},
         {true, 1, DR_UNSTABLE},
         {true, 14, DR_UNSTABLE},
         {true, 1, DR_TRUE},
         {true, 100, DR_TRUE}},
    };
    for (size_t i = 0; i < Sequences.size(); ++i) {
        SCOPED_TRACE(i);
        cDebouncer Debouncer;
        Feed(Debouncer, Sequences[i]);
        EXPECT_EQ(Debouncer.NumSamples, 16);
    }
}

}  // namespace
