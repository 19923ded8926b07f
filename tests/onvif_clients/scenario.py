"""The end-to-end scenario every client goes through against sensorctl onvif on the sample device.

Each step is checked from outside: the client's answer, what reached the simulated ISP (the
server's --trace) and what the device root's files hold. A step the client has no command for is
said and skipped for that client only.
"""
import onvif_harness as harness
from clients import Refused
from sensor_keys import KEY_BRIGHTNESS  # tests/support, on the path the harness sets

BRIGHTNESS_KEY = "KEY_BRIGHTNESS"
IR_CUT_KEY = "KEY_DN_MODE"  # the IR cut filter follows the day/night mode
IR_CUT_VALUES = {"AUTO": 0, "ON": 1, "OFF": 2}  # the day/night mode's values: auto, day, night


def lacks(client, offered, what, checks):
    """True, and said, when the client has no command for a step."""
    if not offered:
        print("skip %s: no %s command in %s" % (checks.name, what, client.name))
    return not offered


def pick_other(low, high, current):
    """A whole value inside [low, high] that differs from current, away from the ends."""
    for share in (0.6, 0.3, 0.8):
        value = float(round(low + (high - low) * share))
        if value != current:
            return value
    return low if current != low else high


def run(client, server, checks, reconnect):
    expect = checks.expect
    settings = client.settings()
    options = client.options()
    low, high = options["Brightness"]
    expect(low < high and low <= settings["Brightness"] <= high,
           "reads settings and options: Brightness %g within [%g, %g]" % (settings["Brightness"], low, high))

    # Brightness: exactly one SET, of the brightness command, and it reads back.
    brightness = pick_other(low, high, settings["Brightness"])
    mark = server.mark()
    client.set(Brightness=brightness)
    sets = server.sets_since(mark)
    expect([(c.name, c.value) for c in sets] == [(BRIGHTNESS_KEY, int(brightness))],
           "Brightness %g: the ISP got exactly one SET, %s = %d" % (brightness, BRIGHTNESS_KEY, brightness), sets)
    expect(client.settings()["Brightness"] == brightness, "Brightness reads back as %g" % brightness)
    saved = server.file_value(KEY_BRIGHTNESS)
    expect(saved == int(brightness), "scheme 0's file holds brightness %d (saved by the set)" % brightness, saved)

    # The IR cut filter: only day/night commands reach the ISP, and the mode reads back.
    ir_cut = None
    if not lacks(client, getattr(client, "sets_ir_cut", True), "IR cut filter", checks):
        modes = [m for m in options["IrCutFilterModes"] if m != settings["IrCutFilter"]]
        expect(modes, "the options offer another IR cut filter mode than %s" % settings["IrCutFilter"])
        ir_cut = "ON" if "ON" in modes else modes[0]
        mark = server.mark()
        client.set(IrCutFilter=ir_cut)
        sets = server.sets_since(mark)
        expect([(c.name, c.value) for c in sets] == [(IR_CUT_KEY, IR_CUT_VALUES[ir_cut])],
               "IrCutFilter %s: the ISP got exactly one SET, %s = %d" % (ir_cut, IR_CUT_KEY, IR_CUT_VALUES[ir_cut]),
               sets)
        expect(client.settings()["IrCutFilter"] == ir_cut, "IrCutFilter reads back as %s" % ir_cut)

    # Out of range: refused, nothing sent, no file changed, the old value stays.
    before = harness.root_digest(server.root)
    mark = server.mark()
    try:
        client.set(Brightness=high + 10)
        refused = None
    except Refused as fault:
        refused = str(fault)
    expect(refused is not None, "Brightness %g (above %g) is refused: %s" % (high + 10, high, refused))
    expect(server.sets_since(mark) == [], "nothing reached the ISP for the refused value")
    after = harness.root_digest(server.root)
    expect(before[0] == after[0], "no file of the device root changed", harness.changed_files(before, after))
    expect(client.settings()["Brightness"] == brightness, "Brightness still reads %g" % brightness)

    move_focus(client, server, checks)
    switch_preset(client, server, checks)

    # A new start of the controller shows the saved values.
    client.close()
    server.restart()
    client = reconnect()
    settings = client.settings()
    expect(settings["Brightness"] == brightness, "after a restart Brightness reads %g" % brightness)
    if ir_cut:
        expect(settings["IrCutFilter"] == ir_cut, "after a restart IrCutFilter reads %s" % ir_cut)
    return client


def move_focus(client, server, checks):
    expect = checks.expect
    if lacks(client, hasattr(client, "move"), "focus move", checks):
        return
    moves = client.move_options()
    expect(moves, "GetMoveOptions offers a focus move: %s" % ", ".join(sorted(moves)))
    start = client.focus_position()
    mark = server.mark()
    if "Absolute" in moves:
        span = moves["Absolute"]["position"]
        target = float(round(span["min"] + (span["max"] - span["min"]) * 0.25))
        if target == start:
            target = float(round(span["min"] + (span["max"] - span["min"]) * 0.75))
        client.move("Absolute", target)
        kind = "absolute to %g" % target
    elif "Relative" in moves:
        span = moves["Relative"]["distance"]
        client.move("Relative", span["max"] / 2)
        kind = "relative by %g" % (span["max"] / 2)
    else:
        span = moves["Continuous"]["speed"]
        client.move("Continuous", span["max"])
        client.stop()
        kind = "continuous, then stop"
    requests = 2 if kind.startswith("continuous") else 1
    sets = server.sets_since(mark, requests)
    expect(any("FOCUS" in c.name or "LENS" in c.name for c in sets),
           "focus moved %s: the ISP got %s" % (kind, ", ".join(c.name for c in sets) or "nothing"), sets)
    expect(client.focus_position() != start, "GetStatus shows the focus position moved from %g" % start)


def switch_preset(client, server, checks):
    expect = checks.expect
    if lacks(client, hasattr(client, "set_preset"), "imaging preset", checks):
        return
    presets = client.presets()
    current = client.current_preset()
    expect(len(presets) >= 2 and current in presets, "presets %s, current %s" % (", ".join(presets), current))
    other = next(p for p in presets if p != current)
    mark = server.mark()
    client.set_preset(other)
    sets = server.sets_since(mark)
    expect(client.current_preset() == other,
           "SetCurrentPreset %s: now current (%d SETs reached the ISP)" % (other, len(sets)))
    client.set_preset(current)
    expect(client.current_preset() == current, "SetCurrentPreset %s: back" % current)
