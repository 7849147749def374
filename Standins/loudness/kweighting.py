"""K-weighting of ITU-R BS.1770 at 48 kHz and the block scale of the FPGA's sums.

The FPGA adds the squares of the K-weighted samples of each channel over one
block of 100 ms (4800 samples at 48 kHz), the samples taken as signed 24-bit
integers. A block sum of BLOCK_FULL_SCALE is therefore a mean square of 1.0
(a full-scale square wave); the hardware manager adds the weighted sums of the
programme's channels into one 64-bit loudness sample.
"""

import cmath
import math

SAMPLE_RATE = 48000
BLOCK_SAMPLES = 4800          # 100 ms
SAMPLE_FULL_SCALE = 1 << 23   # signed 24-bit samples
BLOCK_FULL_SCALE = BLOCK_SAMPLES * SAMPLE_FULL_SCALE * SAMPLE_FULL_SCALE
PEAK_FULL_SCALE = 32767       # true-peak register, linear

# Pre-filter (high shelf) and RLB high-pass of BS.1770 at 48 kHz: (b, a).
SHELF = ((1.53512485958697, -2.69169618940638, 1.19839281085285),
         (1.0, -1.69065929318241, 0.73248077421585))
HIGHPASS = ((1.0, -2.0, 1.0),
            (1.0, -1.99004745483398, 0.99007225036621))


def power_gain(freq_hz):
    """|H(f)|^2 of the whole K-weighting filter."""
    z = cmath.exp(-2j * math.pi * freq_hz / SAMPLE_RATE)
    gain = 1.0
    for b, a in (SHELF, HIGHPASS):
        num = b[0] + b[1] * z + b[2] * z * z
        den = a[0] + a[1] * z + a[2] * z * z
        gain *= abs(num / den) ** 2
    return gain


class KFilter:
    """Per-sample K-weighting (two direct-form-I biquads)."""

    def __init__(self):
        self.state = [[0.0, 0.0, 0.0, 0.0] for _ in range(2)]

    def process(self, samples):
        out = []
        s1, s2 = self.state
        (b0, b1, b2), (_, a1, a2) = SHELF
        (c0, c1, c2), (_, d1, d2) = HIGHPASS
        x1, x2, y1, y2 = s1
        u1, u2, v1, v2 = s2
        for x in samples:
            y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1, y2, y1 = x1, x, y1, y
            v = c0 * y + c1 * u1 + c2 * u2 - d1 * v1 - d2 * v2
            u2, u1, v2, v1 = u1, y, v1, v
            out.append(v)
        self.state = [[x1, x2, y1, y2], [u1, u2, v1, v2]]
        return out


def block_sum(weighted_samples):
    """FPGA block sum of K-weighted samples given as floats in -1..1."""
    total = 0
    for s in weighted_samples:
        q = int(round(s * SAMPLE_FULL_SCALE))
        total += q * q
    return total


def sine_block_sum(level_dbfs, freq_hz):
    """Steady-state block sum of a sine whose peak is level_dbfs."""
    amplitude = 10.0 ** (level_dbfs / 20.0)
    mean_square = amplitude * amplitude / 2.0 * power_gain(freq_hz)
    return int(mean_square * BLOCK_FULL_SCALE)
