"""The Python side's wire contracts agree with the header the programs are
built with: ports, the main board's address, frame sizes and value names."""

import ast
import collections
import glob
import io
import json
import os
import re
import struct
import subprocess
import tokenize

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


@pytest.mark.parametrize("topic", [contracts.METER_DATA, contracts.LOUDNESS_DSP_DATA, contracts.LOUDNESS_DATA])
def test_frame_sizes_agree(header, topic):
    sizes = [struct.calcsize(fmt) for _, fmt in contracts.FRAME_LAYOUTS[topic]]
    assert sizes == header["frames"][topic]


def test_binary_topics_agree(header):
    assert sorted(header["frames"]) == sorted([contracts.METER_DATA, contracts.LOUDNESS_DSP_DATA,
                                               contracts.LOUDNESS_DATA])


def test_loudness_value_names_agree(header):
    names = [name for name, _ in contracts.FRAME_LAYOUTS[contracts.LOUDNESS_DATA]]
    assert names == header["names"][contracts.LOUDNESS_DATA]


def test_decode_refuses_frames_that_do_not_fit():
    good = [struct.pack("<16h", *range(16)), struct.pack("<16h", *range(16)), struct.pack("<I", 5)]
    assert contracts.decode(contracts.METER_DATA, good)["phase"] == 5
    assert contracts.decode(contracts.METER_DATA, good[:2]) is None
    assert contracts.decode(contracts.METER_DATA, [good[0][:30]] + good[1:]) is None
    assert contracts.decode("NoSuchTopic", good) is None


def test_every_scaled_value_is_a_field_of_its_layout():
    for topic, scales in contracts.SCALES.items():
        assert set(scales) <= {name for name, _ in contracts.FRAME_LAYOUTS[topic]}, topic


# Frames packed by hand, as their writers send them, and what `listen` shows.
@pytest.mark.parametrize("topic, frames, values", [
    (contracts.METER_DATA,
     [struct.pack("<16h", -2300, -9900, 0, 150, *[-1300] * 12), struct.pack("<16h", -2600, *[-9900] * 15),
      struct.pack("<I", 0x81)],
     {"peak": [-23.0, -99.0, 0.0, 1.5] + [-13.0] * 12, "average": [-26.0] + [-99.0] * 15, "phase": 0x81}),
    # A -13 dBFS sine: readings in tenths, the peaks in hundredths.
    (contracts.LOUDNESS_DATA,
     [struct.pack("<h", v) for v in (-230, -200, -210, -235, 45, -240, -1300, -1310)],
     {"max_momentary": -23.0, "momentary": -20.0, "short_term": -21.0, "integrated": -23.5, "range": 4.5,
      "programme": -24.0, "max_peak": -13.0, "peak": -13.1}),
    # Readers take the leading two bytes of a longer value frame.
    (contracts.LOUDNESS_DATA,
     [struct.pack("<i", v) for v in (-230, -200, -210, -235, 45, -240, -100, -50)],
     {"max_momentary": -23.0, "momentary": -20.0, "short_term": -21.0, "integrated": -23.5, "range": 4.5,
      "programme": -24.0, "max_peak": -1.0, "peak": -0.5}),
    (contracts.LOUDNESS_DSP_DATA, [struct.pack("<H", 0xB504), struct.pack("<Q", (1 << 40) + 5)],
     {"true_peak": 0xB504, "sample": (1 << 40) + 5}),
])
def test_listen_decodes_every_field(topic, frames, values):
    assert contracts.decode(topic, frames) == values


def listed_endpoints():
    """(endpoints, port names, topics) of the endpoint list `unit.sh endpoints` prints."""
    entries = [e for board in contracts.ENDPOINTS.values() for e in board]
    endpoints = {e.ipc for e in entries if hasattr(e, "ipc")}
    ports = {getattr(e, "port", getattr(e, "udp", None)) for e in entries} - {None}
    return endpoints, ports, {t for e in entries for t in e.topics}


def test_the_endpoint_list_has_every_port_endpoint_and_topic():
    endpoints, ports, topics = listed_endpoints()
    assert ports == set(contracts.PORTS)
    missing = []
    for family, texts in contracts.PROGRAM_TEXTS.items():
        for name, value in texts.items():
            if name.endswith("Topic") and value not in topics:
                missing.append((family, name))
            elif name.endswith("Endpoint") and value not in endpoints:
                missing.append((family, name))
            elif name.endswith("Name") and contracts.ipc(value) not in endpoints:
                missing.append((family, name))
    missing += [name for name in ("METER_DATA", "LOUDNESS_DATA", "LOUDNESS_DSP_DATA")
                if getattr(contracts, name) not in topics]
    assert missing == []


def test_the_endpoint_list_names_endpoints_as_listen_takes_them():
    [loudness] = [e for e in contracts.ENDPOINTS["main"] if getattr(e, "port", None) == "LoudnessSample"]
    assert contracts.endpoint_text(loudness) == contracts.tcp("LoudnessSample",
                                                             contracts.HardwareManager.LoudnessSampleAddress)
    [versions] = [e for e in contracts.ENDPOINTS["main"]
                  if getattr(e, "ipc", None) == contracts.HardwareManager.VersionsEndpoint]
    assert contracts.endpoint_text(versions) == "ipc:" + contracts.Bench.HardwareManagerName


def test_unit_sh_endpoints_lists_the_loudness_and_vitals_ports():
    done = subprocess.run([os.path.join(ROOT, "scripts", "unit.sh"), "endpoints"], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    rows = {line.split()[0]: line.split()[1:] for line in done.stdout.splitlines() if line.startswith("  ")
            and line.split()}
    assert rows[str(contracts.PORTS["LoudnessReading"])][:2] == ["[loudness", "calculation]"]
    assert contracts.LOUDNESS_DATA + "," in rows[str(contracts.PORTS["LoudnessReading"])]
    assert rows[str(contracts.PORTS["Vitals"])] == ["rackd", contracts.HardwareManager.VitalsTopic]
    assert rows[str(contracts.PORTS["Peer"])][0] == "panelmeter"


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


# -- No contract value written out: ports, endpoints and topics are taken from
# the module everywhere on the Python side, so that a value changed in the
# header cannot leave an old copy behind in a stand-in, the launcher or a test.

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# (file relative to the checkout, or "*" for every file, value) -> why the
# literal there is not a contract value.
NOT_CONTRACT_VALUES = {
    ("*", "rackd"): "the hardware manager program's name, which its ipc name happens to be",
    ("Standins/webapi/webapi.py", "SourceSelect"): "a field of the preset configuration, named as the topic",
    ("tests/test_panelmeter_unit.py", "SourceSelect"): "a field of the preset configuration, named as the topic",
    ("tests/test_panelmenu_pages_unit.py", "SourceSelect"): "a field of the preset configuration, named as the topic",
    ("tests/test_lcdpaneld_unit.py", "DisplayManager"): "the display manager's heartbeat name, its own text",
    ("tests/test_standin_webapi_server.py", "SourceSelect"): "a field of the preset configuration, named as the topic",
    ("tests/test_rackd_hardware.py", "Vitals"): "a field of an SFP module's record, named as the topic",
}
TCP_ENDPOINT = re.compile(r"tcp://[^\s:/]+:(\d+)")
# Tokens after which a string stands on its own as a statement: a docstring.
STATEMENT_START = {tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT, tokenize.ENCODING, None}
FSTRING_START = getattr(tokenize, "FSTRING_START", None)
FSTRING_END = getattr(tokenize, "FSTRING_END", None)


def contract_literals():
    """({text: its name in the module}, {port number: its name}) of every
    topic, endpoint and ipc endpoint name of the contracts."""
    texts = {}
    for family, entries in contracts.PROGRAM_TEXTS.items():
        for name, value in entries.items():
            if name.endswith(("Address", "Folder")):
                continue
            if not name.endswith("Name"):
                texts[value] = "%s.%s" % (family, name)
                continue
            # A name shared with a topic is reported as the topic; an
            # endpoint with a full form in the header as that.
            texts.setdefault(value, "%s.%s" % (family, name))
            texts.setdefault(contracts.ipc(value), "ipc(%s.%s)" % (family, name))
            # How the launcher's commands take an ipc endpoint.
            texts.setdefault("ipc:" + value, "ipc:%s.%s" % (family, name))
    for name in ("METER_DATA", "LOUDNESS_DSP_DATA", "LOUDNESS_DATA"):
        texts[getattr(contracts, name)] = name
    return texts, {number: 'PORTS["%s"]' % name for name, number in contracts.PORTS.items()}


def string_value(text):
    """A string token's value; an f-string's text without its prefix and quotes."""
    try:
        value = ast.literal_eval(text)
    except (ValueError, SyntaxError):
        body = text.lstrip("rRbBfFuU")
        quote = body[:3] if body[:3] in ('"""', "'''") else body[:1]
        return body[len(quote):len(body) - len(quote)]
    return value.decode("latin-1") if isinstance(value, bytes) else value


def source_tokens(source):
    """The tokens that matter; an f-string that the tokenizer splits into
    parts (Python 3.12) comes back as one string token."""
    starts = [0]
    for line in source.splitlines(keepends=True):
        starts.append(starts[-1] + len(line))
    out, opened, depth = [], None, 0
    for tok in tokenize.generate_tokens(io.StringIO(source).readline):
        if tok.type in (tokenize.NL, tokenize.COMMENT):
            continue
        if FSTRING_START is not None and tok.type == FSTRING_START:
            opened, depth = opened or tok, depth + 1
        elif opened is not None:
            if tok.type == FSTRING_END:
                depth -= 1
                if depth == 0:
                    (sl, sc), (el, ec) = opened.start, tok.end
                    text = source[starts[sl - 1] + sc:starts[el - 1] + ec]
                    out.append(tokenize.TokenInfo(tokenize.STRING, text, opened.start, tok.end, opened.line))
                    opened = None
        else:
            out.append(tok)
    return out


def written_out(source, path="<text>", allowed=None):
    """(line, value, its name in the module) of every contract value written
    out as a literal in Python source: a string equal to a topic, an endpoint,
    an ipc endpoint name or a port's digits; a string that is a tcp endpoint
    (or its template) on a contract port; an int equal to a port; any name
    written out in ipc(...), where the name is None if the header has no such
    endpoint. Not counted:
    docstrings, comments, a port's name in PORTS[...] or tcp(...), and the
    (path, value) pairs of `allowed` (NOT_CONTRACT_VALUES)."""
    texts, ports = contract_literals()
    allowed = NOT_CONTRACT_VALUES if allowed is None else allowed
    toks = source_tokens(source)
    found = []
    last = -1
    for i, tok in enumerate(toks):
        before = [t.string for t in toks[max(0, i - 2):i]]
        if tok.type == tokenize.NUMBER:
            try:
                value = ast.literal_eval(tok.string)
            except (ValueError, SyntaxError):
                continue
            if type(value) is int and value in ports and not {(path, value), ("*", value)} & set(allowed):
                found.append((tok.start[0], value, ports[value]))
            continue
        if tok.type != tokenize.STRING or i <= last:
            continue
        # Adjacent strings are one literal.
        last = i
        while last + 1 < len(toks) and toks[last + 1].type == tokenize.STRING:
            last += 1
        if (toks[i - 1].type if i else None) in STATEMENT_START and \
                (toks[last + 1].type if last + 1 < len(toks) else None) in (tokenize.NEWLINE, tokenize.ENDMARKER):
            continue
        if before in (["PORTS", "["], ["tcp", "("]):
            continue
        value = "".join(string_value(t.string) for t in toks[i:last + 1])
        if before != ["ipc", "("] and {(path, value), ("*", value)} & set(allowed):
            continue
        endpoint = TCP_ENDPOINT.fullmatch(value)
        if value in texts:
            found.append((tok.start[0], value, texts[value]))
        elif value.isdigit() and int(value) in ports:
            found.append((tok.start[0], value, ports[int(value)]))
        elif endpoint and int(endpoint.group(1)) in ports:
            found.append((tok.start[0], value, ports[int(endpoint.group(1))]))
        elif before == ["ipc", "("]:
            # A name of no endpoint of the header: a mistake, or one missing there.
            found.append((tok.start[0], value, None))
    return found


def python_sources():
    """The stand-ins (but the module itself), the launcher and the tests (but
    this file, whose cases write the values out on purpose)."""
    paths = glob.glob(os.path.join(ROOT, "Standins", "**", "*.py"), recursive=True)
    paths += glob.glob(os.path.join(ROOT, "scripts", "vunit", "*.py")) + glob.glob(os.path.join(ROOT, "tests", "*.py"))
    paths = sorted(os.path.relpath(p, ROOT) for p in paths)
    return [p for p in paths if p not in (os.path.join("Standins", "common", "contracts.py"),
                                          os.path.join("tests", "test_wire_contracts.py"))]


def test_no_contract_value_is_written_out():
    sources = python_sources()
    assert {"Standins/webapi/webapi.py", "scripts/vunit/drive.py", "tests/conftest.py"} <= set(sources)
    found = []
    for path in sources:
        with open(os.path.join(ROOT, path)) as f:
            found += ["%s:%d: %r is %s" % (path, line, value, "contracts." + name if name else "no contract value")
                      for line, value, name in written_out(f.read(), path)]
    assert found == []


def test_every_allowed_literal_is_a_contract_value():
    """An allowed value that is no contract value would excuse nothing."""
    texts, ports = contract_literals()
    for (path, value), reason in NOT_CONTRACT_VALUES.items():
        assert value in texts or value in ports, (path, value, reason)
        assert path == "*" or os.path.exists(os.path.join(ROOT, path)), path


WRITTEN_OUT = '''\
"""A module whose docstring may say Page."""
from Standins.common import contracts

SUB = ("ipc:///run/shm/zmq/PromStat", ["PromInfo"])        # 4: endpoint, 4: topic
TOPIC = b"MeterData"                                       # 5
LAUNCHER = ["send", "main", "9987", "ipc:SysCntl"]         # 6: port text, 6: launcher's ipc form
PEER = "tcp://%s:5591" % "169.254.2.3"                     # 7
LOUDNESS = f"tcp://{contracts.MAIN_ADDRESS}:4454"          # 8
PORT = 5558                                                # 9
NAME = contracts.ipc("rackd")                              # 10: allowed elsewhere, not as an ipc name
PAIR = ("Set " "Prom", "Set Prom")                         # 11: joined, 11
OLD = contracts.ipc("hw_cmd")                              # 12: no such name


def f(sock):
    """Sends Page."""
    sock.send("Page", "{}")                                # 17
'''
CLEAN = '''\
"""Page"""
from Standins.common import contracts

# "PromInfo" on ipc:///run/shm/zmq/PromStat, port 5558.
SUB = (contracts.Identity.StatusEndpoint, [contracts.Identity.InfoTopic])
PORTS = [contracts.PORTS["Meter"], contracts.tcp("Vitals"), contracts.tcp("EncoderState", "169.254.2.3")]
WRONG = ["SpeakersXYZ", "AesTerm\\0junk", "tcp://%s:5599", 5599, "5599", "Page2"]
LOG = "Unhandled topic Page on tcp://169.254.44.72:5558 (port 5558)"
PROGRAM = "rackd"


def f(sock):
    "Page"
    sock.send(contracts.Panels.PageTopic, "{}")
'''


def test_written_out_values_are_found():
    hits = [(line, value) for line, value, _ in written_out(WRITTEN_OUT)]
    assert hits == [(4, "ipc:///run/shm/zmq/PromStat"), (4, "PromInfo"), (5, "MeterData"), (6, "9987"),
                    (6, "ipc:SysCntl"), (7, "tcp://%s:5591"), (8, "tcp://{contracts.MAIN_ADDRESS}:4454"),
                    (9, 5558), (10, "rackd"), (11, "Set Prom"), (11, "Set Prom"), (12, "hw_cmd"),
                    (17, "Page")]
    assert written_out(WRITTEN_OUT)[0][2] == "Identity.StatusEndpoint"


def test_written_out_values_name_the_module_entry():
    assert [name for _, _, name in written_out('X = ["9987", 5600, "DispCmdText", "ipc:///run/shm/zmq/Meter"]\n')] \
        == ['PORTS["Web"]', 'PORTS["Decoder"]', "DisplayManager.TextTopic", "ipc(DisplayManager.MeterName)"]


def test_source_without_written_out_values_is_clean():
    assert written_out(CLEAN) == []


def test_allowed_values_hold_only_in_their_file():
    source = 'FIELD = "SourceSelect"\nPORT = 4444\n'
    allowed = {("a.py", "SourceSelect"): "a field", ("a.py", 4444): "a count"}
    assert written_out(source, "a.py", allowed) == []
    assert [value for _, value, _ in written_out(source, "b.py", allowed)] == ["SourceSelect", 4444]
