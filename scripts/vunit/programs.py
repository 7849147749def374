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
"""

from collections import namedtuple

Program = namedtuple("Program", "name boards argv standin")

PROGRAMS = [
    # Stand-ins of the outside parties.
    Program("procmon", ("main",),
            ["{py}", "{standins}/procmon/procmon.py", "--control", "{ctl}",
             "--record", "{sim}/standins/procmon.beats"], True),
    Program("webapi", ("main",),
            ["{py}", "{standins}/webapi/webapi.py", "--address", "{main}", "--control", "{ctl}",
             "--record", "{sim}/standins/webapi.received", "--messages", "{sim}/standins/webapi.messages.json"],
            True),
    Program("loudness", ("main",),
            ["{py}", "{standins}/loudness/loudness_calc.py", "--record", "{sim}/standins/loudness.received"], True),
    Program("fpio", ("main",),
            ["{py}", "{standins}/frontpanel/fpio.py", "--control", "{ctl}", "serve"], True),
    # The unit's programs.
    Program("rackd", ("main",), ["{binary}"], False),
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
