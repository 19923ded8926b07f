"""Debian onvif-tools' onvif-util against sensorctl onvif --discovery, inside a network namespace.

onvif-util finds cameras only through WS-Discovery (a multicast Probe): the test makes a network
namespace of its own (loopback up, 239.0.0.0/8 routed to it), runs the server and every
onvif-util session in it and removes it at the end, so no multicast leaves the machine. That
takes root; without it this client is skipped, said in one line.

onvif-util makes its UsernameToken nonce from the clock's second, so the requests of one second
carry the same nonce, and those of one millisecond the same token. The adapter refuses a token it
has seen: the test runs a few sessions against the default server (each refused as NotAuthorized
or answered, nothing changed), then the scenario against a server started with the opt-out for
such clients.
"""
import os
import re
import shutil
import subprocess

import onvif_harness as harness
import scenario
from clients import Refused

SESSION_LIMIT = 60  # seconds for one onvif-util session
ALLOW_TOKEN_REUSE = "--allow-token-reuse"


class UtilClient:
    """One onvif-util session per step: log in (it discovers the camera first), commands, quit."""

    name = "onvif-util"
    sets_ir_cut = False  # its only imaging setters are brightness, contrast, saturation, sharpness

    def __init__(self, netns, server, user, password):
        self.netns = netns
        self.user = user
        self.password = password
        self.host = server.host

    def session(self, *commands):
        script = "".join(c + "\n" for c in commands) + "quit\n"
        done = subprocess.run(["ip", "netns", "exec", self.netns, "onvif-util", "-u", self.user, "-p", self.password,
                               self.host], input=script, capture_output=True, text=True, errors="replace",
                              timeout=SESSION_LIMIT)
        output = done.stdout + done.stderr
        if "found host" not in output:
            raise AssertionError("onvif-util did not find %s by discovery:\n%s" % (self.host, output))
        errors = [line.strip() for line in output.splitlines() if line.strip().startswith("ERROR")]
        if errors:
            raise Refused("; ".join(errors))
        return output

    def close(self):
        pass

    @staticmethod
    def field(output, label):
        match = re.search(r"^\s*%s\s*:?\s*(\S+)" % re.escape(label), output, re.M | re.I)
        if not match:
            raise AssertionError("onvif-util printed no %s:\n%s" % (label, output))
        return match.group(1)

    def settings(self):
        output = self.session("get imaging")
        return {"Brightness": float(self.field(output, "Brightness"))}

    def options(self):
        output = self.session("get imaging options")
        low = self.field(output, "Min Brightness")
        high = self.field(output, "Max Brightness")
        return {"Brightness": (float(low), float(high)), "IrCutFilterModes": []}

    def set(self, **fields):
        self.session(*("set %s %g" % (k.lower(), v) for k, v in fields.items()))


def refused_for_its_replays(client, server, checks, sessions=3):
    """Against the default server onvif-util is refused whenever two of its requests fall in one
    millisecond (its login's GetDeviceInformation and GetCapabilities usually do); how often that
    happens depends on the machine's load, so each session must end one of the two ways."""
    before = harness.root_digest(server.root)
    mark = server.mark()
    refused = 0
    for _ in range(sessions):
        try:
            client.session("get imaging")
        except Refused as refusal:
            checks.expect("ter:NotAuthorized" in str(refusal), "a refused session is refused as NotAuthorized",
                          str(refusal))
            refused += 1
    print("note util: %d of %d sessions against the default server were refused for a repeated token" %
          (refused, sessions))
    checks.expect(not server.sets_since(mark) and harness.root_digest(server.root)[0] == before[0],
                  "those sessions sent nothing to the ISP and changed no file")


def discovered(netns):
    done = subprocess.run(["ip", "netns", "exec", netns, "onvif-util", "-a"], capture_output=True, text=True,
                          errors="replace", timeout=SESSION_LIMIT)
    return done.stdout + done.stderr


def main(args, user, password, skip):
    if os.geteuid() != 0:
        skip("onvif-util finds cameras only by discovery, and its network namespace takes root")
    for program in ("ip", "onvif-util"):
        if shutil.which(program) is None:
            raise SystemExit("%s is not installed: run make deps-test" % program)
    netns = "sensor-onvif-%d" % os.getpid()
    checks = harness.Checks("util")
    made = subprocess.run(["ip", "netns", "add", netns], capture_output=True, text=True)
    if made.returncode != 0:  # root in a container without the right to make namespaces
        skip("onvif-util needs a network namespace and this machine refuses one: " + made.stderr.strip())
    server = None
    try:
        subprocess.run(["ip", "netns", "exec", netns, "ip", "link", "set", "lo", "up"], check=True)
        subprocess.run(["ip", "netns", "exec", netns, "ip", "route", "add", "239.0.0.0/8", "dev", "lo"], check=True)
        server = harness.Server(args.sensorctl, args.root, [("admin", "other-Secret-1"), (user, password)],
                                discovery=True, prefix=["ip", "netns", "exec", netns])
        found = discovered(netns)
        checks.expect(server.host in found, "onvif-util -a finds the camera by discovery at %s" % server.host, found)
        refused_for_its_replays(UtilClient(netns, server, user, password), server, checks)
        server.stop()
        server = harness.Server(args.sensorctl, args.root, [("admin", "other-Secret-1"), (user, password)],
                                fresh=False, discovery=True, prefix=["ip", "netns", "exec", netns],
                                options=[ALLOW_TOKEN_REUSE])
        client = UtilClient(netns, server, user, password)
        scenario.run(client, server, checks, lambda: UtilClient(netns, server, user, password))
    finally:
        status = server.stop() if server is not None else 0
        subprocess.run(["ip", "netns", "del", netns])
    checks.expect(status == 0, "sensorctl onvif stopped cleanly on SIGTERM (status %s)" % status)
    return 0
