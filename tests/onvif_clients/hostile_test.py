#!/usr/bin/python3
"""Hostile requests over HTTP against sensorctl onvif on a fresh sample device.

Each row of the table is one request with the HTTP status and the fault codes it must get; for
each, every file under the device root is hashed before and after, and the server's trace of the
simulated ISP must show no SET. One row that is allowed to change things (a valid set) shows that
the checks can see a change. Then 20 clients send a mix of these at once.

Usage: hostile_test.py --sensorctl BUILD/sensorctl --root DIR
"""
import argparse
import base64
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import onvif_harness as harness  # noqa: E402
from onvif_harness import envelope, security_header  # noqa: E402

USER, PASSWORD = "admin", "hostile-Secret-3"
IMAGING = "/onvif/imaging_service"
DEVICE = "/onvif/device_service"
SOURCE = "VideoSource_1"
MAX_BODY = 65536  # the adapter's stated limit (Options::maxBodyBytes)

SENDER = "env:Sender"
NOT_AUTHORIZED = [SENDER, "ter:NotAuthorized"]
WELL_FORMED = [SENDER, "ter:WellFormed"]
SETTINGS_INVALID = [SENDER, "ter:InvalidArgVal", "ter:SettingsInvalid"]


def auth(**changes):
    """A UsernameToken for USER; keyword arguments replace a part (user, password, created, ...)."""
    return security_header(changes.pop("user", USER), changes.pop("password", PASSWORD), **changes)


def set_body(settings):
    return ("<timg:SetImagingSettings><timg:VideoSourceToken>%s</timg:VideoSourceToken>"
            "<timg:ImagingSettings>%s</timg:ImagingSettings></timg:SetImagingSettings>" % (SOURCE, settings))


def brightness(text):
    return envelope(set_body("<tt:Brightness>%s</tt:Brightness>" % text), auth())


GET_SETTINGS = "<timg:GetImagingSettings><timg:VideoSourceToken>%s</timg:VideoSourceToken></timg:GetImagingSettings>" % SOURCE


def nested(depth):
    return envelope("<timg:GetImagingSettings>" + "<a>" * depth + "</a>" * depth + "</timg:GetImagingSettings>",
                    auth())


def oversized():
    padding = "<!--" + "x" * MAX_BODY + "-->"
    return envelope(GET_SETTINGS + padding, auth())


def soap11():
    return ('<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Header>%s</s:Header><s:Body>%s'
            '</s:Body></s:Envelope>' % (auth(), GET_SETTINGS.replace("timg:", "").replace(
                "<GetImagingSettings>", '<GetImagingSettings xmlns="http://www.onvif.org/ver20/imaging/wsdl">')))


def wrong_operation_namespace():
    # The imaging operation written in the device service's namespace: no such operation there.
    return envelope(GET_SETTINGS.replace("timg:", "tds:"), auth())


def bad_digest():
    return envelope(GET_SETTINGS, auth(digest=base64.b64encode(b"not the digest of anything").decode()))


# name, path, body (made when the row runs: every request has its own nonce), status, fault codes
# (None: no fault), whether the request may change the device.
TABLE = [
    ("control: a valid GetImagingSettings", IMAGING, lambda: envelope(GET_SETTINGS, auth()), 200, None, False),
    ("GetSystemDateAndTime needs no token", DEVICE, lambda: envelope("<tds:GetSystemDateAndTime/>"), 200, None, False),
    ("malformed XML", IMAGING, lambda: envelope(GET_SETTINGS, auth())[:-20], 400, WELL_FORMED, False),
    ("not XML at all", IMAGING, lambda: "GET / HTTP/1.0\r\n\r\n", 400, WELL_FORMED, False),
    ("SOAP 1.1 envelope namespace", IMAGING, soap11, 500, ["env:VersionMismatch"], False),
    ("operation in another service's namespace", IMAGING, wrong_operation_namespace, 500,
     ["env:Receiver", "ter:ActionNotSupported"], False),
    ("body over the limit", IMAGING, oversized, 413, [SENDER, "ter:InvalidArgs"], False),
    ("nesting 5000 deep", IMAGING, lambda: nested(5000), 400, WELL_FORMED, False),
    ("Brightness not a number", IMAGING, lambda: brightness("bright"), 400, SETTINGS_INVALID, False),
    ("Brightness with trailing text", IMAGING, lambda: brightness("50abc"), 400, SETTINGS_INVALID, False),
    ("Brightness empty", IMAGING, lambda: brightness(""), 400, SETTINGS_INVALID, False),
    ("Brightness NaN", IMAGING, lambda: brightness("NaN"), 400, SETTINGS_INVALID, False),
    ("Brightness INF", IMAGING, lambda: brightness("INF"), 400, SETTINGS_INVALID, False),
    ("Brightness 1e400 (overflows a double)", IMAGING, lambda: brightness("1e400"), 400, SETTINGS_INVALID, False),
    ("Brightness out of range", IMAGING, lambda: brightness("100000"), 400, SETTINGS_INVALID, False),
    ("Brightness below range", IMAGING, lambda: brightness("-1"), 400, SETTINGS_INVALID, False),
    ("a valid value beside an out-of-range one", IMAGING,
     lambda: envelope(set_body("<tt:Brightness>41</tt:Brightness><tt:Contrast>100000</tt:Contrast>"), auth()), 400,
     SETTINGS_INVALID, False),
    ("IrCutFilter not a mode", IMAGING,
     lambda: envelope(set_body("<tt:IrCutFilter>SOMETIMES</tt:IrCutFilter>"), auth()), 400, SETTINGS_INVALID, False),
    ("no security header", IMAGING, lambda: envelope(set_body("<tt:Brightness>42</tt:Brightness>")), 400,
     NOT_AUTHORIZED, False),
    ("wrong password", IMAGING, lambda: envelope(set_body("<tt:Brightness>42</tt:Brightness>"),
                                                 auth(password="guess")), 400, NOT_AUTHORIZED, False),
    ("unknown user", IMAGING, lambda: envelope(GET_SETTINGS, auth(user="mallory")), 400, NOT_AUTHORIZED, False),
    ("digest of something else", IMAGING, bad_digest, 400, NOT_AUTHORIZED, False),
    ("nonce that is not base64", IMAGING, lambda: envelope(GET_SETTINGS, auth(nonce_text="%%not base64%%")), 400, NOT_AUTHORIZED, False),
    ("Created an hour ago", IMAGING, lambda: envelope(GET_SETTINGS, auth(created=harness.utc_created(-3600))), 400,
     NOT_AUTHORIZED, False),
    ("Created an hour ahead", IMAGING, lambda: envelope(GET_SETTINGS, auth(created=harness.utc_created(3600))), 400,
     NOT_AUTHORIZED, False),
    ("Created not a time", IMAGING, lambda: envelope(GET_SETTINGS, auth(created="yesterday")), 400, NOT_AUTHORIZED,
     False),
    ("control: a valid SetImagingSettings", IMAGING, lambda: brightness("43"), 200, None, True),
]


def run_row(server, checks, name, path, body, status, codes, may_change):
    before = harness.root_digest(server.root)
    mark = server.mark()
    got_status, content_type, text = harness.post(server, path, body())
    sets = server.sets_since(mark)
    after = harness.root_digest(server.root)
    got_codes = None
    if codes is not None or got_status != 200:
        got_codes = [harness.short(c) for c in (harness.fault_codes(text) or [])]
    checks.expect(got_status == status and got_codes == codes,
                  "%s: HTTP %d %s" % (name, status, " / ".join(codes or ["no fault"])),
                  "got HTTP %d, fault %s, %s\n%s" % (got_status, got_codes, content_type, text[:600]))
    checks.expect(content_type.startswith("application/soap+xml"), "%s: answered as application/soap+xml" % name,
                  content_type)
    if may_change:
        checks.expect(sets and before[0] != after[0], "%s: the checks see its SET and its saved file" % name,
                      "sets %s, changed %s" % (sets, harness.changed_files(before, after)))
    else:
        checks.expect(not sets, "%s: no SET reached the ISP" % name, sets)
        checks.expect(before[0] == after[0], "%s: no file of the device root changed" % name,
                      harness.changed_files(before, after))


def replayed_nonce(server, checks):
    body = envelope(set_body("<tt:Brightness>44</tt:Brightness>"), auth())
    status, _, _ = harness.post(server, IMAGING, body)
    checks.expect(status == 200, "replay: the first use of the token is answered")
    before = harness.root_digest(server.root)
    mark = server.mark()
    status, _, text = harness.post(server, IMAGING, body.replace(">44<", ">45<"))
    codes = [harness.short(c) for c in (harness.fault_codes(text) or [])]
    checks.expect(status == 400 and codes == NOT_AUTHORIZED, "replay: the same nonce again is refused, NotAuthorized",
                  "HTTP %d %s" % (status, codes))
    checks.expect(not server.sets_since(mark) and before[0] == harness.root_digest(server.root)[0],
                  "replay: nothing reached the ISP, no file changed")


def twenty_clients(server, checks):
    """20 clients at once, each sending the hostile rows and a valid read in turn."""
    hostile = [row for row in TABLE if not row[5]]
    before = harness.root_digest(server.root)
    mark = server.mark()
    failures = []
    lock = threading.Lock()

    def client(number):
        for turn in range(len(hostile)):
            name, path, body, status, codes, _ = hostile[(number + turn) % len(hostile)]
            try:
                got_status, _, text = harness.post(server, path, body())
                got_codes = [harness.short(c) for c in (harness.fault_codes(text) or [])] if codes else None
                if got_status != status or got_codes != codes:
                    raise AssertionError("HTTP %d %s" % (got_status, got_codes))
            except Exception as error:  # a dropped connection or a wrong answer, both failures
                with lock:
                    failures.append("client %d, %s: %s" % (number, name, error))

    threads = [threading.Thread(target=client, args=(n,)) for n in range(20)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    checks.expect(not any(t.is_alive() for t in threads), "20 clients at once: every client finished")
    checks.expect(not failures, "20 clients at once: each of %d requests got its status and fault" %
                  (20 * len(hostile)), "\n".join(failures[:10]))
    sets = server.sets_since(mark, 20 * len(hostile))
    checks.expect(not sets, "20 clients at once: no SET reached the ISP", sets)
    checks.expect(before[0] == harness.root_digest(server.root)[0], "20 clients at once: no file changed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sensorctl", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    checks = harness.Checks("hostile")
    server = harness.Server(args.sensorctl, args.root, [(USER, PASSWORD)])
    try:
        failed = []
        for row in TABLE:
            try:
                run_row(server, checks, *row)
            except AssertionError as error:  # every row is tried; the test fails at the end
                print("FAIL %s" % error, flush=True)
                failed.append(row[0])
        replayed_nonce(server, checks)
        twenty_clients(server, checks)
        status, _, _ = harness.post(server, IMAGING, envelope(GET_SETTINGS, auth()))
        checks.expect(status == 200, "after all of it the server still answers")
        checks.expect(not failed, "every row of the table", "failed rows: " + "; ".join(failed))
    finally:
        status = server.stop()
    checks.expect(status == 0, "sensorctl onvif stopped cleanly on SIGTERM (status %s)" % status, server.stderr())
    return 0


if __name__ == "__main__":
    sys.exit(main())
