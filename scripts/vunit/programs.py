"""The programs of the virtual unit, in start order: one line each.

  name     the program's name in logs and in the launcher's report
  boards   the boards it runs on ("meters" = every meter board)
  argv     its command line; "{binary}" is the built program of that name
           found under the build folder (a program not built is skipped),
           "{standins}" the Standins/ folder, "{py}" /usr/bin/python3,
           "{ctl}" its control endpoint (reachable from the host),
           "{main}" the main board's address, "{board}" the board's address,
           "{sim}" the board's simulation root
  standin  True for the stand-ins of the outside parties
  oneshot  True for a tool that runs to its end before the next line starts
"""

from collections import namedtuple

from Standins.common import contracts

Program = namedtuple("Program", "name boards argv standin oneshot", defaults=(False,))

PROGRAMS = [
    # The address tool gives the main board its address before anything uses it.
    Program("ipsetter", ("main",), ["{binary}"], False, True),
    # Stand-ins of the outside parties.
    Program("procmon", ("main",),
            ["{py}", "{standins}/procmon/procmon.py", "--control", "{ctl}",
             "--record", "{sim}/standins/procmon.beats"], True),
    Program("webapi", ("main",),
            ["{py}", "{standins}/webapi/webapi.py", "--address", "{main}", "--control", "{ctl}",
             "--record", "{sim}/standins/webapi.received", "--messages", "{sim}/standins/webapi.messages.json",
             "--configuration", "{sim}/standins/webapi.configuration.json"],
            True),
    Program("loudness", ("main",),
            ["{py}", "{standins}/loudness/loudness_calc.py", "--record", "{sim}/standins/loudness.received",
             "--publish", "tcp://{main}:%d" % contracts.PORTS["LoudnessReading"], "--control", "{ctl}"], True),
    Program("fpio", ("main",),
            ["{py}", "{standins}/frontpanel/fpio.py", "--control", "{ctl}", "serve"], True),
    Program("gpiopins", ("main",),
            ["{py}", "{standins}/gpiopins/gpiopins.py", "--control", "{ctl}", "--sim", "{sim}", "--pin", "48=0"], True),
    Program("dispctl", ("main",),
            ["{py}", "{standins}/display/dispctl.py", "--control", "{ctl}", "--record", "{sim}/standins/dispctl.received",
             "--dump", "{sim}/standins/dispctl.txt", "--picture", "{sim}/standins/frontpanel.png"], True),
    Program("partner", ("main",),
            ["{py}", "{standins}/partner/gateway.py", "--control", "{ctl}",
             "--record", "{sim}/standins/partner.requests"], True),
    Program("meterpub", ("main",), ["{py}", "{standins}/meterpub/meterpub.py", "--control", "{ctl}"], True),
    Program("usbstick", ("main",),
            ["{py}", "{standins}/usbstick/usbstick.py", "--control", "{ctl}", "--stick", "{sim}/usb0",
             "--file", "presets-mirno.zdb"], True),
    Program("responder", ("main",),
            ["{py}", "{standins}/discovery/responder.py", "--control", "{ctl}",
             "--record", "{sim}/standins/responder.records"], True),
    # The unit's programs.
    Program("rackd", ("main",), ["{binary}"], False),
    # The decoder module at the other end of the serial line (the simulated board's).
    Program("decodersim", ("main",), ["{binary}", "--root", "{sim}"], False),
    Program("decoderd", ("main",), ["{binary}"], False),
    Program("promd", ("main",), ["{binary}"], False),
    Program("lcdpaneld", ("main",), ["{binary}"], False),
    Program("panelmenu", ("main",), ["{binary}"], False),
    Program("panelmeter", ("meters",), ["{binary}"], False),
]

# Programs run by hand inside a board (scripts/unit.sh exec main -- benchtest):
# each one built is linked into the boards' command folder, so its name
# alone runs it there.
TOOLS = ["benchtest"]


def built_programs():
    """The build targets the virtual unit runs: every program started from
    the build folder, and the tools linked into the boards."""
    names = [p.name for p in PROGRAMS if "{binary}" in p.argv]
    return names + [t for t in TOOLS if t not in names]


if __name__ == "__main__":
    # scripts/run.sh builds these and nothing else.
    print(" ".join(built_programs()))
