"""A meter board flooded with "Page" messages on the menu link works the
backlog off at once (the newest page wins) instead of one message per tick."""

from conftest import wait_until
from Standins.common import contracts

# The contract families this file speaks.
PANELS = contracts.Panels

MAIN = contracts.MAIN_ADDRESS
NOT_FOUND = "Page ID not found."
NOT_OBJECT = "Page Info is not a JSON Object"


def test_a_flood_of_pages_is_worked_off_and_the_newest_is_taken(make_unit):
    unit = make_unit(meters=1, programs=("procmon", "webapi"))
    unit.start_programs(["panelmeter"])
    panel = [p for p in unit.processes if p.name == "panelmeter"][-1]
    menu = unit.client("main").pub(contracts.tcp("MenuLink"))

    # The link is up once a negative page id is reported.
    def reported():
        menu.send(PANELS.PageTopic, '{"PageId": -1}')
        return NOT_FOUND in panel.output()
    wait_until(reported, timeout=30, what="panelmeter reading the menu link")
    assert NOT_OBJECT not in panel.output()

    # 900 pages (within the sender's queue limit, so none is dropped on the
    # way), then one that is not an object: only the newest of a backlog is
    # taken, so the last one is read long before 900 ticks of the listener.
    for n in range(900):
        menu.send(PANELS.PageTopic, '{"PageId": %d}' % (n % 4))
    menu.send(PANELS.PageTopic, "[1]")
    wait_until(lambda: NOT_OBJECT in panel.output(), timeout=10, what="the page sent after the flood")
    assert panel.running()
    assert "ASSERT" not in panel.output()
