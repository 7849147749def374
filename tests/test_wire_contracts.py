"""The Python side's wire contracts agree with the header the programs are
built with: ports, the main board's address, frame sizes and value names."""

import json
import struct
import subprocess

import pytest

import unit as vunit
from Standins.common import contracts


@pytest.fixture(scope="module")
def header(build_dir):
    tool = vunit.find_binary(build_dir, "wire_contracts")
    if tool is None:
        pytest.skip("wire_contracts is not built in " + build_dir)
    return json.loads(subprocess.run([tool], capture_output=True, text=True, check=True).stdout)


def test_ports_and_address_agree(header):
    assert contracts.PORTS == dict(header["ports"], **header["more_ports"])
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


def test_program_ports_agree(program_header):
    assert contracts.PROGRAM_PORTS == program_header["ports"]


def test_program_ports_agree_with_the_shared_ones(program_header):
    shared = {"Meter": "meters", "Peer": "peer", "MenuLink": "menu_link", "MenuRequest": "menu_requests",
              "Web": "web", "LoudnessSample": "loudness_samples", "LoudnessReading": "loudness_readings",
              "Decoder": "decoder"}
    for name, key in shared.items():
        assert program_header["ports"][name] == contracts.PORTS[key], name


def test_every_program_family_is_checked(program_header):
    assert sorted(program_header["texts"]) == sorted(contracts.PROGRAM_TEXTS)


@pytest.mark.parametrize("family", sorted(contracts.PROGRAM_TEXTS))
def test_program_texts_agree(program_header, family):
    assert contracts.PROGRAM_TEXTS[family] == program_header["texts"].get(family)
