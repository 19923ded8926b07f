"""What the ONVIF end-to-end tests share: sensorctl onvif on its own device root, what reached the
simulated ISP (its --trace lines), a hash of every file of the root, and hand-made SOAP requests.

sensorctl onvif runs with --trace: after each request it prints the ISP calls the request caused,
one line each ("  isp   ch0 SET 34 = 60 -> 0  KEY_BRIGHTNESS"), then one "  http  ..." line that
ends the request. A reader thread keeps every line, so the server never blocks on a full pipe.
"""
import base64
import datetime
import hashlib
import http.client
import io
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import scheme_file  # noqa: E402  (tests/support, beside the C++ helpers)

START_LIMIT = 60  # seconds for sensorctl onvif to print its address
QUIET_LIMIT = 10  # seconds for a request's trace lines to arrive
QUIET_SECONDS = 0.3  # no new line for this long: the step's requests have all been traced

NS = {
    "env": "http://www.w3.org/2003/05/soap-envelope",
    "tds": "http://www.onvif.org/ver10/device/wsdl",
    "trt": "http://www.onvif.org/ver10/media/wsdl",
    "timg": "http://www.onvif.org/ver20/imaging/wsdl",
    "tt": "http://www.onvif.org/ver10/schema",
    "ter": "http://www.onvif.org/ver10/error",
    "wsse": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd",
    "wsu": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd",
}
DIGEST_TYPE = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest"
SERVICE_PATHS = {"tds": "/onvif/device_service", "trt": "/onvif/media_service", "timg": "/onvif/imaging_service"}

TRACE_CALL = re.compile(r"^\s+isp\s+ch(\d+) (SET|GET|RANGE|CORRECT|STATUS|\S+) (\d+) = (-?\d+)(?: \[[^\]]*\])? -> (-?\d+)\s*(\S*)")
TRACE_END = re.compile(r"^\s+http\s")
LISTENING = re.compile(r"^onvif: listening on (http://[^/\s]+)/onvif/device_service")
PASSWORD = re.compile(r"^onvif: user (\S+) password (\S+)$")


def docs_folder():
    """The ONVIF interface documents: $ONVIF_DOCS, else ../shared/onvif beside the checkout."""
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.environ.get("ONVIF_DOCS") or os.path.join(here, "..", "..", "..", "shared", "onvif")
    folder = os.path.normpath(folder)
    return folder if os.path.isdir(os.path.join(folder, "wsdl")) else None


class Call:
    """One ISP call as --trace printed it."""

    def __init__(self, match):
        self.channel = int(match.group(1))
        self.option = match.group(2)
        self.cmd = int(match.group(3))
        self.value = int(match.group(4))
        self.result = int(match.group(5))
        self.name = match.group(6)

    def __repr__(self):
        return "ch%d %s %d=%d (%s)" % (self.channel, self.option, self.cmd, self.value, self.name)


class Server:
    """sensorctl onvif on one device root, with a users file; stopped with SIGTERM."""

    def __init__(self, sensorctl, root, users, fresh=True, discovery=False, prefix=(), options=()):
        self.sensorctl = sensorctl
        self.root = root
        self.users = users
        self.discovery = discovery
        self.options = list(options)  # more options of the onvif command
        self.prefix = list(prefix)  # e.g. ["ip", "netns", "exec", NAME]
        self.process = None
        if fresh:
            shutil.rmtree(root, ignore_errors=True)
            os.makedirs(root)  # an empty folder becomes a copy of the sample device
        self.users_file = root + ".users"
        with open(os.open(self.users_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            os.chmod(self.users_file, 0o600)
            for name, password in users:
                f.write("%s:%s\n" % (name, password))
        self.start()

    def start(self):
        self.lines = []
        self.lock = threading.Condition()
        self.errors = open(self.root + ".err", "a")
        command = self.prefix + [self.sensorctl, "--root", self.root, "--speed", "0.01", "--time", "12:00",
                                 "--trace", "onvif", "--port", "0", "--users", self.users_file]
        if self.discovery:
            command.append("--discovery")
        command += self.options
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=self.errors)
        self.url = self._read_url()
        self.host, self.port = urllib.parse.urlsplit(self.url).hostname, urllib.parse.urlsplit(self.url).port
        threading.Thread(target=self._keep_reading, daemon=True).start()

    def _read_url(self):
        seen = b""
        deadline = time.monotonic() + START_LIMIT
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if not ready:
                if self.process.poll() is not None:
                    break
                continue
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                break
            seen += chunk
            for line in seen.decode(errors="replace").splitlines():
                match = LISTENING.match(line)
                if match:
                    self._pending = seen[seen.find(b"\n", seen.find(b"listening on")) + 1:]
                    return match.group(1)
        raise AssertionError("sensorctl onvif printed no address (status %s):\n%s\n%s" %
                             (self.process.poll(), seen.decode(errors="replace"), self.stderr()))

    def _keep_reading(self):
        pending = self._pending
        stream = self.process.stdout
        while True:
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                with self.lock:
                    self.lines.append(line.decode(errors="replace"))
                    self.lock.notify_all()
            chunk = os.read(stream.fileno(), 4096)
            if not chunk:
                return
            pending += chunk

    def stderr(self):
        try:
            with open(self.root + ".err") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    def stop(self):
        if self.process is None:
            return None
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            status = "killed after 20 s"
        self.process = None
        self.errors.close()
        return status

    def restart(self):
        status = self.stop()
        if status != 0:
            raise AssertionError("sensorctl onvif did not stop cleanly on SIGTERM: %s\n%s" % (status, self.stderr()))
        self.start()

    def mark(self):
        """The number of requests whose trace has ended so far, once no line has come for a moment:
        the trace of a request whose answer the client already has may still be in the pipe."""
        with self.lock:
            while True:
                count = len(self.lines)
                self.lock.wait(QUIET_SECONDS)
                if len(self.lines) == count:
                    return sum(1 for line in self.lines if TRACE_END.match(line))

    def calls_since(self, mark, requests=1):
        """The ISP calls of every request that ended after mark. Waits until at least `requests` have
        ended and no line came for a moment: a client's step may be several requests."""
        deadline = time.monotonic() + QUIET_LIMIT
        with self.lock:
            while True:
                ends = [i for i, line in enumerate(self.lines) if TRACE_END.match(line)]
                count = len(self.lines)
                if len(ends) >= mark + requests:
                    self.lock.wait(QUIET_SECONDS)
                    if len(self.lines) == count:
                        break
                    continue
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("no end of trace for %d request(s) after mark %d; last lines:\n%s" %
                                         (requests, mark, "\n".join(self.lines[-20:])))
                self.lock.wait(left)
            first = ends[mark - 1] + 1 if mark > 0 else 0
            chosen = self.lines[first:ends[-1]]
        return [Call(m) for m in (TRACE_CALL.match(line) for line in chosen) if m]

    def sets_since(self, mark, requests=1):
        return [c for c in self.calls_since(mark, requests) if c.option == "SET"]

    def file_value(self, key, scheme=0, channel=1):
        """What a scheme file holds for key, None when absent."""
        return scheme_file.value(self.root, key, scheme, channel)


def root_digest(root):
    """sha256 of every file under root (name, size and content), and the per-file digests."""
    files = {}
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                files[os.path.relpath(path, root)] = "not a regular file"
                continue
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    whole = hashlib.sha256("\n".join("%s %s" % item for item in sorted(files.items())).encode()).hexdigest()
    return whole, files


def changed_files(before, after):
    names = set(before[1]) | set(after[1])
    return sorted(n for n in names if before[1].get(n) != after[1].get(n))


def utc_created(offset_seconds=0):
    moment = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=offset_seconds)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (moment.microsecond // 1000)


def password_digest(nonce, created, password):
    """Base64(SHA-1(nonce bytes + Created as sent + password))."""
    return base64.b64encode(hashlib.sha1(nonce + created.encode() + password.encode()).digest()).decode()


def security_header(user, password, nonce=None, created=None, digest=None, nonce_text=None):
    """A WS-Security UsernameToken with PasswordDigest; each part may be given to spoil it."""
    nonce = nonce if nonce is not None else os.urandom(16)
    created = created if created is not None else utc_created()
    digest = digest if digest is not None else password_digest(nonce, created, password)
    return ('<wsse:Security xmlns:wsse="%s" xmlns:wsu="%s"><wsse:UsernameToken>'
            '<wsse:Username>%s</wsse:Username><wsse:Password Type="%s">%s</wsse:Password>'
            '<wsse:Nonce EncodingType="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary">%s</wsse:Nonce>'
            '<wsu:Created>%s</wsu:Created></wsse:UsernameToken></wsse:Security>' %
            (NS["wsse"], NS["wsu"], user, DIGEST_TYPE, digest,
             nonce_text if nonce_text is not None else base64.b64encode(nonce).decode(), created))


def envelope(body, header=""):
    return ('<?xml version="1.0" encoding="UTF-8"?><env:Envelope xmlns:env="%s" xmlns:tds="%s" xmlns:trt="%s" '
            'xmlns:timg="%s" xmlns:tt="%s"><env:Header>%s</env:Header><env:Body>%s</env:Body></env:Envelope>' %
            (NS["env"], NS["tds"], NS["trt"], NS["timg"], NS["tt"], header, body))


def post(server, path, body, content_type="application/soap+xml; charset=utf-8", timeout=30):
    """(status, content type, body text) of one POST on its own connection."""
    connection = http.client.HTTPConnection(server.host, server.port, timeout=timeout)
    try:
        data = body if isinstance(body, bytes) else body.encode()
        connection.request("POST", path, body=data, headers={"Content-Type": content_type})
        reply = connection.getresponse()
        return reply.status, reply.getheader("Content-Type", ""), reply.read().decode(errors="replace")
    finally:
        connection.close()


def fault_codes(body):
    """The fault's code and subcodes as "{uri}local" names, outermost first; None when no fault."""
    namespaces = {}
    for _, item in ET.iterparse(io.StringIO(body), events=("start-ns",)):
        prefix, uri = item
        namespaces.setdefault(prefix, uri)
    root = ET.fromstring(body)
    fault = root.find("env:Body/env:Fault", NS)
    if fault is None:
        return None
    codes = []
    level = fault.find("env:Code", NS)
    while level is not None:
        value = level.find("env:Value", NS)
        if value is None or value.text is None:
            break
        prefix, _, local = value.text.strip().rpartition(":")
        uri = namespaces.get(prefix, prefix)
        codes.append("{%s}%s" % (uri, local))
        level = level.find("env:Subcode", NS)
    return codes


def short(code):
    """"{uri}local" as the tests' tables write it: env:Sender, ter:InvalidArgVal."""
    for prefix, uri in NS.items():
        if code.startswith("{%s}" % uri):
            return prefix + ":" + code[len(uri) + 2:]
    return code


class Checks:
    """Prints each check as it passes; raises with the failing one."""

    def __init__(self, name):
        self.name = name

    def expect(self, condition, what, detail=""):
        if not condition:
            raise AssertionError("%s: %s%s" % (self.name, what, ("\n" + str(detail)) if detail else ""))
        print("ok   %s: %s" % (self.name, what), flush=True)
