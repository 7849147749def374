"""What the unit's programs and their outside parties agree on, for the Python
side (stand-ins, launcher, tests): ports and the binary frames' layouts. The
same values as App/Contracts/Include/Contracts/Wire.h; a test compares them.

The binary layouts: each message is a list of frames after the topic; a frame
is described by (name, struct format), little-endian as the unit sends them.
"""

import struct
import types

MAIN_ADDRESS = "169.254.44.72"

# The unit's ports, by the names they have in the header's Ports.
PORTS = {
    "Meter": 5558,            # rackd: "MeterData"
    "Peer": 5591,             # each meter board's own publisher
    "MenuLink": 5575,         # the menu application to the meter boards
    "MenuRequest": 5560,      # the touch screens to the web/API server
    "Web": 9987,              # the web/API server
    "LoudnessSample": 4444,   # rackd to the loudness calculation
    "LoudnessReading": 4454,  # the loudness calculation's readings
    "Decoder": 5600,          # the decoder manager
    "PanelMute": 5559,        # the menu application's "MuteStatus", "AudioOptions" to rackd
    "EncoderState": 5573,     # rackd: "EncoderState"
    "HardwareStatus": 5601,   # rackd: "Versions", "DolbyDetected"
    "Vitals": 5602,           # rackd: "Vitals"
    "FanControl": 5603,       # the factory console (or the web/API server): "FanCommand"
    "Identity": 5610,         # promd: "PromInfo"
    "Discovery": 9999,        # UDP: discovery beacons and unit records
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
# meters in hundredths of a dB; loudness readings in tenths, but its two peaks
# in hundredths (as the console and the screens divide them). The phase word
# (bit k: meters 2k+1 and 2k+2 in phase) and the loudness sample and its true
# peak are raw counts.
SCALES = {"MeterData": {"peak": 0.01, "average": 0.01},
          "LoudnessData": {"max_momentary": 0.1, "momentary": 0.1, "short_term": 0.1, "integrated": 0.1,
                           "range": 0.1, "programme": 0.1, "max_peak": 0.01, "peak": 0.01}}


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


# -- Endpoints the stand-ins, the launcher and the tests share.
IPC_FOLDER = "/run/shm/zmq"


def tcp(port, address=MAIN_ADDRESS):
    """tcp://ADDRESS:PORT; port is a number or a name of PORTS."""
    return "tcp://%s:%d" % (address, PORTS[port] if isinstance(port, str) else port)


def ipc(name):
    """The ipc endpoint of a name in IPC_FOLDER (DisplayManager.CommandsName)."""
    return "ipc://%s/%s" % (IPC_FOLDER, name)


# Topics of the binary messages (the header's Topic of each).
METER_DATA = "MeterData"
LOUDNESS_DSP_DATA = "LoudnessDspData"
LOUDNESS_DATA = "LoudnessData"

# The programs' endpoint and topic texts, by the family block and the name
# they have in the header (checked against `wire_contracts --programs`); each
# family is also an attribute below: HardwareManager.VitalsTopic.
PROGRAM_TEXTS = {
    "Messaging": {
        "IpcFolder": "/run/shm/zmq",
        "HeartbeatEndpoint": "ipc:///run/shm/zmq/HbBeats",
        "MonitorStatusEndpoint": "ipc:///run/shm/zmq/HbStatus",
        "HeartbeatTopic": "HbMon",
        "SysStatusTopic": "SysStatus",
        "ServiceStopTopic": "ServiceStop",
    },
    "WebServer": {
        "ControlEndpointName": "SysCntl",
        "SysInfoTopic": "SysInfo",
        "SysConfigTopic": "SysConfig",
        "SysConfigOptionsTopic": "SysConfigOptions",
        "SysWordsTopic": "SysWords",
        "ServiceStartTopic": "ServiceStart",
        "PresetConfigurationTopic": "PresetConfiguration",
        "HwMgrConfigTopic": "HwMgrConfig",
        "AvailablePresetsTopic": "AvailablePresets",
        "SpeakersTopic": "Speakers",
        "ApiMuteClusterTopic": "ApiMuteCluster",
        "ApiSoloClusterTopic": "ApiSoloCluster",
        "ApiSoloChannelTopic": "ApiSoloChannel",
        "SystemUpdateTopic": "SystemUpdate",
        "LoudnessClusterTopic": "LoudnessCluster",
        "SetLoudnessConfigurationTopic": "SetLoudnessConfiguration",
        "SetLoudnessClusterTopic": "SetLoudnessCluster",
        "HwConfigurationTopic": "HwConfiguration",
        "LoudnessCmdTopic": "LoudnessCmd",
    },
    "HardwareManager": {
        "VersionsEndpoint": "ipc:///run/shm/zmq/rackd",
        "CommandEndpoint": "ipc:///run/shm/zmq/HwCmd",
        "GpiStatusEndpoint": "ipc:///run/shm/zmq/xGpiStat",
        "GpoCommandEndpoint": "ipc:///run/shm/zmq/xGpoCmd",
        "VolumeEndpoint": "ipc:///run/shm/zmq/FpVolume",
        "LoudnessSampleAddress": "127.0.0.1",
        "AesTerminationTopic": "AesTerm",
        "AsrcTopic": "ASRC",
        "GpoCommandTopic": "GpoCommand",
        "FanCommandTopic": "FanCommand",
        "VersionsTopic": "Versions",
        "DolbyDetectedTopic": "DolbyDetected",
        "DolbyValidDataTopic": "DolbyValidData",
        "VitalsTopic": "Vitals",
        "EncoderStateTopic": "EncoderState",
        "GpiStatusTopic": "GpiStatus",
        "LoudnessConfigurationTopic": "LoudnessConfiguration",
    },
    "Decoder": {
        "CommandEndpoint": "ipc:///run/shm/zmq/DolbyCommand",
        "ClocksValidTopic": "DolbyClocksValid",
        "EnabledTopic": "DecoderEnabled",
        "PresentTopic": "DecoderPresent",
        "CommandTopic": "DolbyCommand",
        "FpControlTopic": "DolbyFpControl",
        "OutputValidTopic": "DolbyOutputValid",
        "DecodingStatusTopic": "DolbyDecodingStatus",
        "ClusterTopic": "DolbyZoomCluster",
        "CrcTopic": "DolbyCrc",
        "MetadataTopic": "DolbyMeta",
        "VersionTopic": "DecoderVersion",
    },
    "Identity": {
        "StatusEndpoint": "ipc:///run/shm/zmq/PromStat",
        "CommandEndpoint": "ipc:///run/shm/zmq/PromCmd",
        "InfoTopic": "PromInfo",
        "SetTopic": "Set Prom",
    },
    "DisplayManager": {
        "HeartbeatName": "HbBeats",
        "MonitorStatusName": "HbStatus",
        "PushButtonName": "FpPushButton",
        "VolumeName": "FpVolume",
        "MeterName": "Meter",
        "CommandsName": "DisplayCmds",
        "StatusName": "DisplayManager",
        "GatewayPublisherName": "qOR_HALVIK_PUB",
        "GatewayRequestName": "qOR_KVN_HALVIK",
        "PotTopic": "PbPot",
        "PageTopic": "PbPage",
        "VolumeTopic": "FpVolume",
        "ClearTopic": "DispCmdClear",
        "TextTopic": "DispCmdText",
        "WordsTopic": "DispCmdWords",
        "MuteTopic": "DispCmdMute",
        "MeterTopic": "DispCmdMeter",
        "MasterTopic": "DispCmdMaster",
        "DimTopic": "DispCmdDim",
        "MenuItemTopic": "FpMenuItem",
        "GatewayItemTopic": "HalvikItem",
    },
    "Panels": {
        "Meter1Address": "169.254.2.3",
        "Meter2Address": "169.254.2.4",
        "PresetRecallTopic": "PresetRecall",
        "SourceSelectTopic": "SourceSelect",
        "SetLoudnessClusterTopic": "FpSetLoudnessCluster",
        "LoudnessCommandTopic": "FpLoudnessCmd",
        "SetLoudnessConfigurationTopic": "FpSetLoudnessConfiguration",
        "MuteStatusTopic": "MuteStatus",
        "AudioOptionsTopic": "AudioOptions",
        "PageTopic": "Page",
        "DolbyZoomPairTopic": "DolbyZoomPair",
        "WebHwConfigTopic": "WebHwConfigFromMenu",
        "PeerMuteTopic": "PeerMute",
        "PeerToneTopic": "PeerTone",
        "PeerFlatTopic": "PeerFlat",
        "PeerDolbyPairTopic": "PeerDBPair",
        "PeerPageModuleTopic": "PeerPageModule",
        "SoloChannelTopic": "SoloChannel",
        "SoloClusterTopic": "SoloCluster",
        "MuteClusterTopic": "MuteCluster",
        "EventLoudnessClusterTopic": "EventLoudnessCluster",
        "SetLoudPeerClusterTopic": "FpSetLoudPeerCluster",
        "IpManagementTopic": "IpMgmtFp",
    },
    "Bench": {
        "GpiStatusName": "xGpiStat",
        "GpoCommandName": "xGpoCmd",
        "HardwareManagerName": "rackd",
        "HardwareCommandName": "HwCmd",
        "DecoderCommandName": "DolbyCommand",
        "IdentityStatusName": "PromStat",
        "IdentityCommandName": "PromCmd",
    },
}

# Wire::Panels::PageTopic is Panels.PageTopic here.
globals().update({family: types.SimpleNamespace(**texts) for family, texts in PROGRAM_TEXTS.items()})


# -- Who publishes what where: each board's endpoints, by the names above, for
# `scripts/unit.sh endpoints`. An endpoint is a port name of PORTS (on the
# board's own address, or on `address`) or an ipc endpoint; the publisher is
# a program of the unit or, in brackets, an outside party (the virtual unit's
# stand-in speaks for it). tests/test_wire_contracts.py checks that every
# port, endpoint and topic above is listed.
Endpoint = types.SimpleNamespace
_HW, _DEC, _DM, _WEB, _PAN = HardwareManager, Decoder, DisplayManager, WebServer, Panels
_WEB_SERVER, _BENCH = "[web/API server]", "benchtest"
ENDPOINTS = {
    "main": [
        Endpoint(port="Meter", publisher="rackd", topics=[METER_DATA]),
        Endpoint(port="EncoderState", publisher="rackd", topics=[_HW.EncoderStateTopic]),
        Endpoint(port="HardwareStatus", publisher="rackd",
                 topics=[_HW.DolbyDetectedTopic, _HW.DolbyValidDataTopic, _HW.VersionsTopic]),
        Endpoint(port="Vitals", publisher="rackd", topics=[_HW.VitalsTopic]),
        Endpoint(port="LoudnessSample", address=_HW.LoudnessSampleAddress, publisher="rackd",
                 topics=[LOUDNESS_DSP_DATA, _WEB.LoudnessClusterTopic, _WEB.LoudnessCmdTopic,
                         _HW.LoudnessConfigurationTopic]),
        Endpoint(ipc=_HW.VersionsEndpoint, publisher="rackd", topics=[_HW.VersionsTopic]),
        Endpoint(ipc=_HW.GpiStatusEndpoint, publisher="rackd", topics=[_HW.GpiStatusTopic]),
        Endpoint(ipc=_DEC.CommandEndpoint, publisher="rackd",
                 topics=[_DEC.PresentTopic, _DEC.ClocksValidTopic, _DEC.EnabledTopic, _DEC.CommandTopic]),
        Endpoint(port="Decoder", publisher="decoderd",
                 topics=[_DEC.OutputValidTopic, _DEC.DecodingStatusTopic, _DEC.ClusterTopic, _DEC.CrcTopic,
                         _DEC.MetadataTopic, _DEC.VersionTopic]),
        Endpoint(port="Identity", publisher="promd", topics=[Identity.InfoTopic]),
        Endpoint(ipc=Identity.StatusEndpoint, publisher="promd", topics=[Identity.InfoTopic]),
        Endpoint(ipc=ipc(_DM.CommandsName), publisher="lcdpaneld",
                 topics=[_DM.ClearTopic, _DM.TextTopic, _DM.WordsTopic, _DM.MuteTopic, _DM.MeterTopic,
                         _DM.MasterTopic, _DM.DimTopic]),
        Endpoint(ipc=ipc(_DM.StatusName), publisher="lcdpaneld",
                 topics=[_DM.MenuItemTopic, _DM.GatewayItemTopic, _PAN.MuteStatusTopic]),
        Endpoint(port="MenuRequest", publisher="panelmenu",
                 topics=[_PAN.PresetRecallTopic, _PAN.SourceSelectTopic, _DEC.FpControlTopic,
                         _PAN.DolbyZoomPairTopic, _PAN.SetLoudnessClusterTopic, _PAN.LoudnessCommandTopic,
                         _PAN.SetLoudnessConfigurationTopic, _WEB.SpeakersTopic, _WEB.SystemUpdateTopic,
                         _PAN.IpManagementTopic]),
        Endpoint(port="PanelMute", publisher="panelmenu", topics=[_PAN.MuteStatusTopic, _PAN.AudioOptionsTopic]),
        Endpoint(port="MenuLink", publisher="panelmenu",
                 topics=[_PAN.PageTopic, _WEB.LoudnessClusterTopic, _PAN.WebHwConfigTopic, _WEB.SpeakersTopic,
                         _WEB.ApiMuteClusterTopic, _WEB.ApiSoloClusterTopic, _WEB.ApiSoloChannelTopic,
                         _DEC.MetadataTopic, _DEC.CrcTopic, _DEC.ClusterTopic, _HW.DolbyDetectedTopic,
                         _WEB.SetLoudnessConfigurationTopic]),
        Endpoint(port="Web", publisher=_WEB_SERVER,
                 topics=[_WEB.PresetConfigurationTopic, _WEB.AvailablePresetsTopic, _WEB.HwMgrConfigTopic,
                         _WEB.SysInfoTopic, _WEB.HwConfigurationTopic, _WEB.SpeakersTopic,
                         _WEB.ApiMuteClusterTopic, _WEB.ApiSoloClusterTopic, _WEB.ApiSoloChannelTopic,
                         _WEB.LoudnessClusterTopic, _WEB.SetLoudnessClusterTopic,
                         _WEB.SetLoudnessConfigurationTopic, _WEB.LoudnessCmdTopic, _WEB.SystemUpdateTopic,
                         Messaging.ServiceStopTopic]),
        Endpoint(ipc=ipc(_WEB.ControlEndpointName), publisher=_WEB_SERVER,
                 topics=[_WEB.SysInfoTopic, _WEB.SysConfigTopic, _WEB.SysConfigOptionsTopic, _WEB.SysWordsTopic,
                         Messaging.ServiceStopTopic, _WEB.ServiceStartTopic]),
        Endpoint(port="LoudnessReading", publisher="[loudness calculation]",
                 topics=[LOUDNESS_DATA, _WEB.LoudnessClusterTopic, _WEB.LoudnessCmdTopic]),
        Endpoint(port="FanControl", publisher=_BENCH + " or [web/API server]", topics=[_HW.FanCommandTopic]),
        Endpoint(ipc=_HW.CommandEndpoint, publisher=_BENCH, topics=[_HW.AesTerminationTopic, _HW.AsrcTopic]),
        Endpoint(ipc=_HW.GpoCommandEndpoint, publisher=_BENCH, topics=[_HW.GpoCommandTopic]),
        Endpoint(ipc=Identity.CommandEndpoint, publisher="[identity writer]", topics=[Identity.SetTopic]),
        Endpoint(ipc=Messaging.HeartbeatEndpoint, publisher="rackd, decoderd, promd, lcdpaneld",
                 topics=[Messaging.HeartbeatTopic]),
        Endpoint(ipc=Messaging.MonitorStatusEndpoint, publisher="[process monitor]",
                 topics=[Messaging.SysStatusTopic]),
        Endpoint(ipc=ipc(_DM.PushButtonName), publisher="[front-panel I/O]", topics=[_DM.PotTopic, _DM.PageTopic]),
        Endpoint(ipc=_HW.VolumeEndpoint, publisher="[front-panel I/O]", topics=[_DM.VolumeTopic]),
        Endpoint(ipc=ipc(_DM.MeterName), publisher="[display meter publisher]", topics=[METER_DATA]),
        Endpoint(ipc=ipc(_DM.GatewayPublisherName), publisher="[partner gateway]", topics=["(label sets)"]),
        Endpoint(ipc=ipc(_DM.GatewayRequestName), publisher="lcdpaneld / [partner gateway]",
                 topics=["(start-up notice: request and reply)"]),
        Endpoint(udp="Discovery", publisher="qorbeacon / [discovery responder]",
                 topics=["(beacons and unit records)"]),
    ],
    "meters": [
        Endpoint(port="Peer", publisher="panelmeter",
                 topics=[_PAN.PeerMuteTopic, _PAN.PeerToneTopic, _PAN.PeerFlatTopic, _PAN.PeerDolbyPairTopic,
                         _PAN.PeerPageModuleTopic, _DEC.FpControlTopic, _PAN.SoloChannelTopic,
                         _PAN.SoloClusterTopic, _PAN.MuteClusterTopic, _PAN.EventLoudnessClusterTopic,
                         _PAN.SetLoudPeerClusterTopic]),
    ],
}


def endpoint_text(entry):
    """An endpoint of ENDPOINTS as the launcher's listen and send take it."""
    if hasattr(entry, "ipc"):
        folder = IPC_FOLDER + "/"
        path = entry.ipc[len("ipc://"):]
        return "ipc:" + path[len(folder):] if path.startswith(folder) else entry.ipc
    if hasattr(entry, "udp"):
        return "udp %d" % PORTS[entry.udp]
    if hasattr(entry, "address"):
        return tcp(entry.port, entry.address)
    return str(PORTS[entry.port])
