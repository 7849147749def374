#!/usr/bin/python3
"""Web/API server stand-in: publishes what it is given, records what it is sent.

  XPUB bound on tcp://<main board address>:9987         ("9987")
  XPUB bound on ipc:///run/shm/zmq/SysCntl              ("SysCntl")
  SUB connected to tcp://<main board address>:5560      ("5560", the menu application binds it)
  SUB connected to ipc:///run/shm/zmq/DisplayManager    ("DisplayManager", the display manager binds it)
  PUB bound on tcp://<main board address>:5603 only once something is published
  there ("5603": "FanCommand", as the factory console does)

Everything arriving on the SUB sockets is recorded (one JSON line each in
--record: {"from", "frames", "time"}).

A partner label set forwarded by the display manager ("HalvikItem" on
DisplayManager, {"cmd": "qOR_halvik_set_labels", "labels": [...]}) is answered
as the server does: its "labels" go out at once as one "SysConfig" on SysCntl.

Control commands (JSON on the --control REP socket):
  {"cmd": "publish", "on": "9987" | "SysCntl" | "5603", "topic": T, "payload": P, "repeat": false}
      sends T and P at once; P is a text as it stands or any JSON value (dumped), or
      "frames": [...] replaces topic and payload (a frame may be {"hex": ...});
      with "repeat": true the message is state and is sent again every second
      (the latest per endpoint and topic), so subscribers that come later get it;
      "repeat_for": S ends the repeats after S seconds;
      on 9987 and SysCntl the answer holds "subscriptions": how many live
      subscriptions took it (0: nobody read it)
  {"cmd": "subscribers", "on": "9987" | "SysCntl", "topic": T}  -> {"subscriptions": n}
  {"cmd": "forget", "on": ..., "topic": T}     stops repeating (all, without on/topic)
  {"cmd": "received", "from": "5560", "topic": T, "since": N}
      -> {"messages": [...], "count": total}; every filter optional
  {"cmd": "load", "path": FILE}                publishes every message of a file
  {"cmd": "ping"}
A messages file holds a JSON list of publish commands without "cmd"; --messages
loads one at start when it exists.

As the unit's server it also (--presets, the shipped presets by default):
  announces the presets as "AvailablePresets" {"Presets": [{"Name", "Id"}]} once at
      start and again to each new subscription that names the topic (a menu program
      starting), never as repeated state: each announcement resets the menu's preset
      page to its first preset; a publish command of the topic replaces it for good;
  answers the menu's "PresetRecall" {"Preset", "Id"} on 5560 with the preset's
      "PresetConfiguration", its "Name" and "SoloAudio" added, and a "SourceSelect" with
      the last preset's configuration selecting that source: once, not repeated (each is
      a recall that sends the menu to its main menu), and again within 5 s to each new
      subscription naming the topic (a program still connecting);
  republishes the menu's tone and loudness requests on 9987 for rackd, marked
      "OriginFromFP": "Speakers" as "Speakers", "FpSetLoudnessCluster" as
      "SetLoudnessCluster", "FpLoudnessCmd" as "LoudnessCmd",
      "FpSetLoudnessConfiguration" as "SetLoudnessConfiguration";
  answers "SystemUpdate" {"task": "GetPackages"} with an offer and
      {"task": "ApplyPackage"} with {"task": "Installing <file>"};
  {"cmd": "recall", "id": N} or {"cmd": "recall", "name": T}   recalls a preset as
      the web UI would (-> {"name", "id"});
  {"cmd": "sysinfo", "values": {...}}  publishes "SysInfo" [values] (state) only when
      the values changed (-> {"published": bool});
  announces a configured unit (--configuration, a messages file; the shipped
      configuration.json by default): each of its messages goes out on SysCntl
      whenever a subscriber subscribes to its topic there, and again every second
      for a few seconds, as a recall, for the display controller still connecting
      to the display manager; so the display manager gets "SysInfo",
      "SysConfigOptions" and "SysConfig" when it starts. A publish command of the
      same topic on SysCntl replaces it for good (its repeats end, and it is not
      announced again): a test's own configuration stays.
"""

import argparse
import json
import os
import signal
import sys
import time

from Standins.common import contracts, control

SYSCNTL_ENDPOINT = contracts.ipc(contracts.WebServer.ControlEndpointName)
DISPLAY_MANAGER_ENDPOINT = contracts.ipc(contracts.DisplayManager.StatusName)
CONTROL_ENDPOINT = "ipc:///run/shm/zmq/WebApiControl"
DEFAULT_ADDRESS = contracts.MAIN_ADDRESS
# Ports by the names commands give them.
WEB_PORT = str(contracts.PORTS["Web"])
PANEL_PORT = str(contracts.PORTS["MenuRequest"])
FAN_PORT = str(contracts.PORTS["FanControl"])
# The ipc publisher and the display manager's, by the names commands give them.
SYSCNTL = contracts.WebServer.ControlEndpointName
DISPLAY_MANAGER = contracts.DisplayManager.StatusName
WEB, PANELS = contracts.WebServer, contracts.Panels


class LazyPublisher:
    """A PUB socket bound on its first message, so the port stays free for a
    test or console that binds it itself."""

    def __init__(self, ctx, endpoint):
        self.ctx = ctx
        self.endpoint = endpoint
        self.sock = None

    def send_multipart(self, frames):
        if self.sock is None:
            import zmq
            sock = self.ctx.socket(zmq.PUB)
            try:
                control.bind(sock, self.endpoint)
            except zmq.ZMQError:
                sock.close(0)
                raise
            self.sock = sock
        self.sock.send_multipart(frames)

    def close(self):
        if self.sock is not None:
            self.sock.close(0)


PRESETS_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "presets")
CONFIGURATION_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "configuration.json")
# The menu's requests the server passes on to rackd on 9987, marked as the panel's.
ECHOED = {WEB.SpeakersTopic: WEB.SpeakersTopic, PANELS.SetLoudnessClusterTopic: WEB.SetLoudnessClusterTopic,
          PANELS.LoudnessCommandTopic: WEB.LoudnessCmdTopic,
          PANELS.SetLoudnessConfigurationTopic: WEB.SetLoudnessConfigurationTopic}
# A recall goes out once, as the server sends it: each one sends the menu back to its main
# menu and resets the meter boards' mutes. For a few seconds it goes out again to each new
# subscription naming it, a program still connecting.
RECALL_REPEAT_S = 5
# The unit's configuration likewise, for the display controller that connects to
# the display manager only once that has bound its endpoint.
ANNOUNCE_REPEAT_S = 5
UPDATE_OFFER = {"versionOnUnit": {"version": "1.0.0", "version_float": 1.0}, "passcode": 0,
                "message": "", "availablePackages": []}


JSON_KINDS = {dict: "object", list: "list", str: "string", int: "number", float: "number", bool: "boolean",
              type(None): "null"}


def read_json(path):
    """The JSON value a file holds; ValueError saying why a file holds none."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as exc:
        raise ValueError("unreadable: %s" % (exc.strerror or exc))
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as exc:
        raise ValueError("not UTF-8 text (byte 0x%02x at offset %d)" % (raw[exc.start], exc.start))
    try:
        return json.loads(text)
    except RecursionError:
        # The decoder recurses once per level of nesting.
        raise ValueError("nested too deep to read")
    except ValueError as exc:
        raise ValueError("not JSON: %s" % exc)


def load_configuration(path):
    """The unit's configuration: the publish commands of a messages file that
    go out on SysCntl (an empty list for none)."""
    messages = read_json(path)
    if not isinstance(messages, list) or not all(
            isinstance(m, dict) and str(m.get("on")) == SYSCNTL and isinstance(m.get("topic"), str) and "payload" in m
            for m in messages):
        raise ValueError("not a list of messages with \"on\": \"%s\", a topic and a payload" % SYSCNTL)
    return messages


def load_presets_file(path):
    """{id: configuration} of one preset file (a list of publish commands);
    ValueError saying why a file is not one."""
    messages = read_json(path)
    if not isinstance(messages, list):
        raise ValueError("not a list of messages but a JSON %s" % JSON_KINDS[type(messages)])
    presets = {}
    for n, msg in enumerate(messages):
        if not isinstance(msg, dict):
            raise ValueError("message %d is not an object but a JSON %s" % (n, JSON_KINDS[type(msg)]))
        payload = msg.get("payload")
        if (msg.get("topic") == WEB.PresetConfigurationTopic and isinstance(payload, dict)
                and isinstance(payload.get("PresetId"), int) and isinstance(payload.get("PresetName"), str)):
            presets[payload["PresetId"]] = payload
    return presets


def preset_files(folder, report):
    """[(file name, {id: configuration})] of the preset files of a folder, by name;
    a file that is not one is skipped and report(line) told which and why."""
    found = []
    if not folder or not os.path.isdir(folder):
        return found
    for name in sorted(os.listdir(folder)):
        if name.endswith(".json"):
            path = os.path.join(folder, name)
            try:
                found.append((name, load_presets_file(path)))
            except ValueError as exc:
                report("preset file %s skipped: %s" % (path, exc))
    return found


def load_presets(folder, report=print):
    """{id: configuration} of the preset files of a folder (lists of publish commands)."""
    presets = {}
    for _, found in preset_files(folder, report):
        presets.update(found)
    return presets


class WebServer:
    def __init__(self, publishers, recorder, presets=None, subscriptions=None):
        self.publishers = publishers   # name -> send_multipart
        # name -> control.Subscriptions, where the socket reports them
        self.subscriptions = subscriptions or {}
        self.recorder = recorder
        self.state = {}                # (on, topic) -> frames, repeated
        self.expiry = {}               # (on, topic) -> monotonic time its repeats end
        self.presets = presets or {}   # id -> configuration
        self.last_preset = None
        self.sysinfo = None
        self.configuration = []        # messages for each new subscriber on SysCntl
        self.replaced = set()          # (on, topic) keys a publish command took over
        self.offer = None              # the presets' announcement
        self.recalled = None           # (the last recall, until when a new subscriber gets it)
        if self.presets:
            self.offer = {"topic": WEB.AvailablePresetsTopic, "payload": {
                "Presets": [{"Name": p["PresetName"], "Id": i} for i, p in sorted(self.presets.items())]}}
            self.publish(self.offer)

    def recall(self, cmd):
        """A preset by "id" or "name", as the web UI or the menu recalls it."""
        wanted = cmd.get("id") if type(cmd.get("id")) is int else None
        found = [i for i, p in self.presets.items()
                 if i == wanted or (isinstance(cmd.get("name"), str) and p["PresetName"] == cmd["name"])]
        if not found:
            return "no preset %r" % (cmd.get("id", cmd.get("name")),)
        config = dict(self.presets[found[0]])
        config.update({"SourceSelect": False, "SoloAudio": bool(config.get("SoloAudio", False)),
                       "Name": {"Group": "Test", "Program": "Test", "Preset": config["PresetName"]}})
        self.last_preset = config
        self.send_recall(config)
        return {"name": config["PresetName"], "id": found[0]}

    def select_source(self, params):
        if self.last_preset is None or not isinstance(params, dict):
            return
        config = dict(self.last_preset)
        config.update({"SourceSelect": True, "SourceSelectParams": params})
        self.send_recall(config)

    def send_recall(self, config):
        self.recalled = ({"topic": WEB.PresetConfigurationTopic, "payload": config},
                         time.monotonic() + RECALL_REPEAT_S)
        self.publish(self.recalled[0])

    def subscribed(self, prefix):
        """A subscription arrived on SysCntl: the configuration's messages it takes go out."""
        for msg in self.configuration:
            topic = msg["topic"].encode("utf-8")
            if topic.startswith(prefix) and (SYSCNTL, topic) not in self.replaced:
                self.publish({"on": SYSCNTL, "topic": msg["topic"], "payload": msg["payload"], "repeat": True,
                              "repeat_for": ANNOUNCE_REPEAT_S})

    def web_subscribed(self, prefix):
        """A subscription arrived on 9987: a menu program that names the presets' topic gets
        them. Not repeated, and not for a subscriber of everything (a monitor): every
        announcement puts the menu's preset page back on its first preset."""
        if self.offer is not None and prefix and WEB.AvailablePresetsTopic.encode().startswith(prefix):
            self.publish(self.offer)
        if (self.recalled is not None and prefix and WEB.PresetConfigurationTopic.encode().startswith(prefix)
                and time.monotonic() < self.recalled[1]):
            self.publish(self.recalled[0])

    def set_sysinfo(self, cmd):
        values = cmd.get("values")
        if not isinstance(values, dict):
            return "sysinfo needs values (an object)"
        if values == self.sysinfo:
            return {"published": False}
        self.sysinfo = values
        self.publish({"topic": WEB.SysInfoTopic, "payload": [values], "repeat": True})
        return {"published": True}

    def answer(self, frames):
        """What the unit's server does with a request of the menu program."""
        if len(frames) < 2:
            return
        topic = frames[0].decode("utf-8", "replace")
        try:
            body = json.loads(frames[1].decode("utf-8"))
        except ValueError:
            return
        if not isinstance(body, dict):
            return
        if topic == PANELS.PresetRecallTopic:
            self.recall({"id": body.get("Id")})
        elif topic == PANELS.SourceSelectTopic:
            self.select_source(body)
        elif topic in ECHOED:
            body["OriginFromFP"] = True
            self.publish({"topic": ECHOED[topic], "payload": body})
        elif topic == WEB.SystemUpdateTopic and body.get("task") == "GetPackages":
            self.publish({"topic": WEB.SystemUpdateTopic, "payload": UPDATE_OFFER})
        elif topic == WEB.SystemUpdateTopic and body.get("task") == "ApplyPackage":
            self.publish({"topic": WEB.SystemUpdateTopic,
                          "payload": {"task": "Installing %s" % body.get("DebianPackage", "")}})

    def publish(self, cmd):
        on = str(cmd.get("on", WEB_PORT))
        if on not in self.publishers:
            return "on must be one of %s" % ", ".join(sorted(self.publishers))
        if "frames" in cmd:
            if not isinstance(cmd["frames"], list) or not cmd["frames"]:
                return "frames must be a list of one or more frames"
            frames = [control.text_to_frame(f) for f in cmd["frames"]]
        elif isinstance(cmd.get("topic"), str):
            frames = [cmd["topic"].encode("utf-8")]
            if "payload" in cmd:
                frames.append(control.text_to_frame(cmd["payload"]))
        else:
            return "publish needs topic (and payload) or frames"
        self.publishers[on](frames)
        if cmd.get("repeat"):
            self.state[(on, frames[0])] = frames
            self.expiry.pop((on, frames[0]), None)
            if isinstance(cmd.get("repeat_for"), (int, float)):
                self.expiry[(on, frames[0])] = time.monotonic() + cmd["repeat_for"]
        if on in self.subscriptions:
            # Who took it: the sender can tell a message nobody reads.
            return {"subscriptions": self.subscriptions[on].taking(frames[0])}
        return {}

    def subscribers(self, cmd):
        on, topic = str(cmd.get("on", WEB_PORT)), cmd.get("topic")
        if on not in self.subscriptions:
            return "no subscriptions are seen on %r (seen on: %s)" % (on, ", ".join(sorted(self.subscriptions)))
        if not isinstance(topic, str):
            return "subscribers needs a topic"
        return {"subscriptions": self.subscriptions[on].taking(topic.encode("utf-8"))}

    def repeat(self):
        now = time.monotonic()
        for key, until in list(self.expiry.items()):
            if until <= now:
                del self.expiry[key]
                self.state.pop(key, None)
        for (on, _), frames in self.state.items():
            self.publishers[on](frames)

    def forget(self, cmd):
        on, topic = cmd.get("on"), cmd.get("topic")
        for key in list(self.state):
            if (on is None or key[0] == str(on)) and (topic is None or key[1] == topic.encode("utf-8")):
                del self.state[key]
        return {}

    def arrived(self, source, frames):
        self.recorder.add({"from": source, "frames": control.frames_to_text(frames)})
        if (source == DISPLAY_MANAGER and len(frames) == 2
                and frames[0] == contracts.DisplayManager.GatewayItemTopic.encode()):
            self.partner_labels(frames[1])
        if source == PANEL_PORT:
            self.answer(frames)

    def partner_labels(self, payload):
        try:
            labels = json.loads(payload.decode("utf-8")).get("labels")
        except (UnicodeDecodeError, ValueError, AttributeError):
            return
        if isinstance(labels, list) and SYSCNTL in self.publishers:
            self.publishers[SYSCNTL]([WEB.SysConfigTopic.encode(), json.dumps(labels).encode("utf-8")])

    def received(self, cmd):
        since = cmd.get("since", 0)
        found = [r for r in self.recorder.records[since:]
                 if (cmd.get("from") is None or r["from"] == str(cmd["from"]))
                 and (cmd.get("topic") is None or (r["frames"] and r["frames"][0] == cmd["topic"]))]
        return {"messages": found, "count": len(self.recorder.records)}

    def load(self, path):
        try:
            messages = read_json(path)
        except ValueError as exc:
            return str(exc)
        if not isinstance(messages, list):
            return "a messages file holds a JSON list"
        for msg in messages:
            result = self.publish(msg) if isinstance(msg, dict) else "a message is a JSON object"
            if isinstance(result, str):
                return result
        return {"published": len(messages)}

    def handle(self, cmd):
        kind = cmd.get("cmd")
        if kind == "publish":
            topic = cmd.get("topic")
            if str(cmd.get("on", WEB_PORT)) == SYSCNTL and isinstance(topic, str) and \
                    any(m["topic"] == topic for m in self.configuration):
                # The sender's configuration replaces the announced one.
                key = (SYSCNTL, topic.encode("utf-8"))
                self.replaced.add(key)
                self.state.pop(key, None)
                self.expiry.pop(key, None)
            if str(cmd.get("on", WEB_PORT)) == WEB_PORT and topic == WEB.AvailablePresetsTopic:
                # The sender's offer stays.
                self.offer = None
            return self.publish(cmd)
        if kind == "forget":
            return self.forget(cmd)
        if kind == "subscribers":
            return self.subscribers(cmd)
        if kind == "received":
            return self.received(cmd)
        if kind == "load":
            # open() would take a number for a file descriptor of this process.
            if not isinstance(cmd.get("path"), str):
                return "load needs a path"
            return self.load(cmd["path"])
        if kind == "recall":
            return self.recall(cmd)
        if kind == "sysinfo":
            return self.set_sysinfo(cmd)
        return "unknown command %r" % (kind,)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", default=DEFAULT_ADDRESS, help="the main board's eth0 address")
    parser.add_argument("--syscntl", default=SYSCNTL_ENDPOINT)
    parser.add_argument("--display-manager", default=DISPLAY_MANAGER_ENDPOINT)
    parser.add_argument("--control", default=CONTROL_ENDPOINT)
    parser.add_argument("--record", help="file of the messages received, one JSON line each")
    parser.add_argument("--messages", help="messages file published at start when it exists")
    parser.add_argument("--interval", type=float, default=1.0, help="seconds between repeats of state messages")
    parser.add_argument("--configuration", default=CONFIGURATION_FILE,
                        help="messages file of the unit's configuration sent to each new subscriber on SysCntl "
                        "(the shipped one when the file does not exist; [] for an unconfigured unit)")
    parser.add_argument("--presets", default=PRESETS_FOLDER,
                        help="folder of the presets it offers (the shipped ones); empty for none")
    args = parser.parse_args(argv)

    def say(line):
        print("WEBAPI    : %s" % line, flush=True)

    import zmq
    ctx = zmq.Context()
    # XPUBs, so that a sender learns whether a subscriber took its message.
    pub_web = ctx.socket(zmq.XPUB)
    pub_ipc = ctx.socket(zmq.XPUB)
    for sock in (pub_web, pub_ipc):
        sock.setsockopt(zmq.XPUB_VERBOSER, 1)
    subs = {WEB_PORT: control.Subscriptions(), SYSCNTL: control.Subscriptions()}
    sub_panel = ctx.socket(zmq.SUB)
    sub_dm = ctx.socket(zmq.SUB)
    ctl = ctx.socket(zmq.REP)
    web_ep = "tcp://%s:%s" % (args.address, WEB_PORT)
    panel_ep = "tcp://%s:%s" % (args.address, PANEL_PORT)
    control.bind(pub_web, web_ep)
    control.bind(pub_ipc, args.syscntl)
    control.bind(ctl, args.control)
    for sock, ep in ((sub_panel, panel_ep), (sub_dm, args.display_manager)):
        sock.setsockopt(zmq.SUBSCRIBE, b"")
        sock.connect(ep)
    pub_fan = LazyPublisher(ctx, "tcp://%s:%s" % (args.address, FAN_PORT))
    server = WebServer({WEB_PORT: pub_web.send_multipart, SYSCNTL: pub_ipc.send_multipart,
                        FAN_PORT: pub_fan.send_multipart},
                       control.Recorder(args.record), load_presets(args.presets, say),
                       {WEB_PORT: subs[WEB_PORT], SYSCNTL: subs[SYSCNTL]})
    configuration = args.configuration if os.path.exists(args.configuration) else CONFIGURATION_FILE
    try:
        server.configuration = load_configuration(configuration)
    except ValueError as exc:
        say("the unit's configuration %s is not announced: %s" % (configuration, exc))
    subs[SYSCNTL].on_subscribe = server.subscribed
    subs[WEB_PORT].on_subscribe = server.web_subscribed
    if args.messages and os.path.exists(args.messages):
        result = server.load(args.messages)
        if isinstance(result, str):
            say("%s: %s" % (args.messages, result))

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    print("WEBAPI    : publishes on %s and %s, reads %s and %s, control %s"
          % (web_ep, args.syscntl, panel_ep, args.display_manager, args.control), flush=True)
    poller = zmq.Poller()
    sources = {sub_panel: PANEL_PORT, sub_dm: DISPLAY_MANAGER}
    reported = {pub_web: subs[WEB_PORT], pub_ipc: subs[SYSCNTL]}
    for sock in (sub_panel, sub_dm, ctl, pub_web, pub_ipc):
        poller.register(sock, zmq.POLLIN)
    next_repeat = time.monotonic() + args.interval
    while not stopping:
        now = time.monotonic()
        if now >= next_repeat:
            server.repeat()
            next_repeat = now + args.interval
        try:
            ready = dict(poller.poll(max(1, int((next_repeat - now) * 1000))))
        except zmq.ZMQError:
            continue
        for sock, source in sources.items():
            if sock in ready:
                server.arrived(source, sock.recv_multipart())
        if ctl in ready:
            # The subscriptions up to now count for a command's answer.
            for sock, seen in reported.items():
                seen.drain(sock)
            control.serve_one(ctl, server.handle)
        else:
            for sock, seen in reported.items():
                if sock in ready:
                    seen.drain(sock)
    for sock in (pub_web, pub_ipc, sub_panel, sub_dm, ctl):
        sock.close(0)
    pub_fan.close()
    ctx.term()
    return 0


if __name__ == "__main__":
    sys.exit(main())
