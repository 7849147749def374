"""What the unit's programs and their outside parties agree on, for the Python
side (stand-ins, launcher, tests): ports and the binary frames' layouts. The
same values as App/Contracts/Include/Contracts/Wire.h; a test compares them.

The binary layouts: each message is a list of frames after the topic; a frame
is described by (name, struct format), little-endian as the unit sends them.
"""

import struct

MAIN_ADDRESS = "169.254.44.72"

# Ports of the main board and the meter boards.
PORTS = {
    "meters": 5558,          # rackd: "MeterData"
    "peer": 5591,            # each meter board's own publisher
    "menu_link": 5575,       # the menu application to the meter boards
    "menu_requests": 5560,   # the touch screens to the web/API server
    "web": 9987,             # the web/API server
    "loudness_samples": 4444,
    "loudness_readings": 4454,
    "decoder": 5600,
}

# name -> list of (field, struct format of one frame, count of values)
FRAME_LAYOUTS = {
    "MeterData": [("peak", "<16h"), ("average", "<16h"), ("phase", "<I")],
    "LoudnessData": [("max_momentary", "<h"), ("momentary", "<h"), ("short_term", "<h"),
                     ("integrated", "<h"), ("range", "<h"), ("programme", "<h"),
                     ("max_peak", "<h"), ("peak", "<h")],
    "LoudnessDspData": [("true_peak", "<H"), ("sample", "<Q")],
}

# Fixed-point scales of the values above, where a value is not a plain count:
# meters in hundredths of a dB, loudness values in tenths.
SCALES = {"MeterData": {"peak": 0.01, "average": 0.01},
          "LoudnessData": {f: 0.1 for f, _ in FRAME_LAYOUTS["LoudnessData"]}}


def decode(topic, frames):
    """The named values of a binary message (frames after the topic), or None
    when the topic has no binary layout or the frames do not fit it."""
    layout = FRAME_LAYOUTS.get(topic)
    if layout is None or len(frames) != len(layout):
        return None
    out = {}
    scales = SCALES.get(topic, {})
    for (name, fmt), frame in zip(layout, frames):
        size = struct.calcsize(fmt)
        # Readers take the leading bytes of a value frame.
        if len(frame) < size:
            return None
        values = struct.unpack(fmt, frame[:size])
        scale = scales.get(name)
        if scale is not None:
            values = tuple(round(v * scale, 2) for v in values)
        out[name] = values[0] if len(values) == 1 else list(values)
    return out
