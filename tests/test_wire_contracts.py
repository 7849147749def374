"""The Python side's wire contracts agree with the header the programs are
built with: ports, the main board's address, frame sizes and value names."""

import collections
import json
import os
import re
import struct
import subprocess

import pytest

import unit as vunit
from Standins.common import contracts

HEADER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                      "App", "Contracts", "Include", "Contracts", "Wire.h")


@pytest.fixture(scope="module")
def header(build_dir):
    tool = vunit.find_binary(build_dir, "wire_contracts")
    if tool is None:
        pytest.skip("wire_contracts is not built in " + build_dir)
    return json.loads(subprocess.run([tool], capture_output=True, text=True, check=True).stdout)


def test_ports_and_address_agree(header):
    assert contracts.PORTS == header["ports"]
    assert contracts.MAIN_ADDRESS == header["main_address"]


@pytest.mark.parametrize("topic", ["MeterData", "LoudnessDspData", "LoudnessData"])
def test_frame_sizes_agree(header, topic):
    sizes = [struct.calcsize(fmt) for _, fmt in contracts.FRAME_LAYOUTS[topic]]
    assert sizes == header["frames"][topic]


def test_binary_topics_agree(header):
    assert sorted(header["frames"]) == sorted([contracts.METER_DATA, contracts.LOUDNESS_DSP_DATA,
                                               contracts.LOUDNESS_DATA])


def test_loudness_value_names_agree(header):
    assert [name for name, _ in contracts.FRAME_LAYOUTS["LoudnessData"]] == header["names"]["LoudnessData"]


def test_decode_refuses_frames_that_do_not_fit():
    good = [struct.pack("<16h", *range(16)), struct.pack("<16h", *range(16)), struct.pack("<I", 5)]
    assert contracts.decode("MeterData", good)["phase"] == 5
    assert contracts.decode("MeterData", good[:2]) is None
    assert contracts.decode("MeterData", [good[0][:30]] + good[1:]) is None
    assert contracts.decode("NoSuchTopic", good) is None


@pytest.fixture(scope="module")
def program_header(build_dir):
    tool = vunit.find_binary(build_dir, "wire_contracts")
    if tool is None:
        pytest.skip("wire_contracts is not built in " + build_dir)
    out = subprocess.run([tool, "--programs"], capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def test_every_program_family_is_checked(program_header):
    assert sorted(program_header["texts"]) == sorted(contracts.PROGRAM_TEXTS)


@pytest.mark.parametrize("family", sorted(contracts.PROGRAM_TEXTS))
def test_program_texts_agree(program_header, family):
    assert contracts.PROGRAM_TEXTS[family] == program_header["texts"].get(family)


# -- One name a value: a port, topic or endpoint defined under two names is
# the start of two programs that disagree.

def header_definitions(text):
    """(qualified name, value) of every port and text the header defines."""
    found, scope = [], []
    for line in text.splitlines():
        opened = re.match(r"\s*namespace (\w+) \{", line)
        if opened:
            scope.append(opened.group(1))
        elif re.match(r"\s*\}\s*// namespace", line):
            scope.pop()
        for pattern in (r"constexpr const char\* (\w+) = \"([^\"]*)\"",
                        r"constexpr int (\w+) = (\d+)",
                        r"constexpr tPort (\w+)\{(\d+),"):
            for name, value in re.findall(pattern, line):
                found.append(("::".join(scope + [name]), value))
    return found


def kind_of(name, value):
    """Ports by number; texts by what they are, as a topic and an endpoint's
    name may rightly share a text ("FpVolume")."""
    if "Ports" in name.split("::") or name.endswith("Port"):
        return "port"
    if name.endswith("Name"):
        return "endpoint name"
    if re.match(r"(ipc|tcp)://", value):
        return "endpoint"
    if re.match(r"[\d.]+$|/", value):
        return "address"
    return "topic"


def defined_twice(definitions):
    """{(kind, value): [names]} of each value that has more than one name."""
    names = collections.defaultdict(list)
    for name, value in definitions:
        names[(kind_of(name, str(value)), str(value))].append(name)
    return {key: found for key, found in names.items() if len(found) > 1}


def python_definitions():
    found = [("Ports::" + name, number) for name, number in contracts.PORTS.items()]
    for family, texts in contracts.PROGRAM_TEXTS.items():
        found += [(family + "::" + name, text) for name, text in texts.items()]
    found += [("MeterData::Topic", contracts.METER_DATA), ("LoudnessDspData::Topic", contracts.LOUDNESS_DSP_DATA),
              ("LoudnessData::Topic", contracts.LOUDNESS_DATA), ("MainBoardAddress", contracts.MAIN_ADDRESS)]
    return found


def test_no_value_of_the_header_has_two_names():
    with open(HEADER) as f:
        definitions = header_definitions(f.read())
    assert len(definitions) > 100
    assert defined_twice(definitions) == {}


def test_no_value_of_the_python_side_has_two_names():
    assert defined_twice(python_definitions()) == {}


@pytest.mark.parametrize("snippet, twice", [
    # The same port as a number and as a port entry.
    ("constexpr int MuteStatusPort = 5559;\nnamespace Ports {\nconstexpr tPort PanelMute{5559, \"5559\"};\n"
     "}  // namespace Ports", ("port", "5559")),
    # The same topic in two families, one name without the suffix.
    ("namespace Panels {\nconstexpr const char* DolbyDetectedTopic = \"DolbyDetected\";\n}  // namespace Panels\n"
     "namespace Rackd {\nnamespace Out {\nconstexpr const char* DolbyDetected = \"DolbyDetected\";\n"
     "}  // namespace Out\n}  // namespace Rackd",
     ("topic", "DolbyDetected")),
    # The same endpoint in two families.
    ("namespace A {\nconstexpr const char* StatusEndpoint = \"ipc:///run/shm/zmq/HbStatus\";\n}  // namespace A\n"
     "namespace B {\nconstexpr const char* UnitStatusEndpoint = \"ipc:///run/shm/zmq/HbStatus\";\n}  // namespace B",
     ("endpoint", "ipc:///run/shm/zmq/HbStatus")),
])
def test_a_value_with_two_names_is_found(snippet, twice):
    assert list(defined_twice(header_definitions(snippet))) == [twice]


def test_a_topic_and_an_endpoint_name_may_share_a_text():
    snippet = ("namespace DisplayManager {\nconstexpr const char* VolumeName = \"FpVolume\";\n"
               "constexpr const char* VolumeTopic = \"FpVolume\";\n}  // namespace DisplayManager")
    assert defined_twice(header_definitions(snippet)) == {}


def test_every_text_of_the_header_is_checked(program_header):
    """The programs' texts the tool prints are all the header's, so the Python
    side is compared with everything."""
    with open(HEADER) as f:
        definitions = header_definitions(f.read())
    printed = {"Wire::%s::%s" % (family, name) for family, texts in program_header["texts"].items()
               for name in texts}
    families = [name for name, value in definitions if name.count("::") == 2 and kind_of(name, value) != "port"
                and not name.startswith(("Wire::MeterData::", "Wire::LoudnessDspData::", "Wire::LoudnessData::"))]
    assert sorted(set(families) - printed) == []
