"""The three outside clients behind one small face, so that one scenario drives each of them.

Every client answers in its own shape; each adapter turns that into ONVIF's names: settings()
gives {"Brightness": 60.0, "IrCutFilter": "ON", ...}, options() gives {"Brightness": (min, max),
"IrCutFilterModes": [...]}. A refused request raises Refused with the client's own text. A
client without a command for a step has no method for it (the scenario says so and goes on).
"""
import json
import os
import subprocess


class Refused(Exception):
    """The server answered with a fault (or the client gave up on the answer)."""


def number(value):
    """A number as the client handed it: some clients pass floats with exponents on as text."""
    return float(value)


class NodeClient:
    """npm onvif (its Cam class), driven through node_client.js one JSON line at a time."""

    name = "npm onvif"

    def __init__(self, modules, server, user, password):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_client.js")
        self.process = subprocess.Popen(["node", script, os.path.abspath(modules), server.host, str(server.port), user, password],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.call("connect")

    def call(self, op, **args):
        self.process.stdin.write(json.dumps({"op": op, "args": args}) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError("the node client ended during %s (status %s)" % (op, self.process.wait()))
        answer = json.loads(line)
        if not answer["ok"]:
            raise Refused("%s: %s" % (op, answer["error"]))
        return answer["result"]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)

    def settings(self):
        s = self.call("getImagingSettings")
        return {"Brightness": number(s["brightness"]), "IrCutFilter": s.get("irCutFilter")}

    def options(self):
        o = self.call("getOptions")
        modes = o.get("irCutFilterModes", [])
        return {"Brightness": (number(o["brightness"]["min"]), number(o["brightness"]["max"])),
                "IrCutFilterModes": modes if isinstance(modes, list) else [modes]}

    def set(self, **fields):
        names = {"Brightness": "brightness", "IrCutFilter": "irCutFilter"}
        self.call("setImagingSettings", **{names[k]: v for k, v in fields.items()})

    def move_options(self):
        o = self.call("getMoveOptions")
        return {kind.capitalize(): o[kind] for kind in ("absolute", "relative", "continuous") if kind in o}

    def move(self, kind, amount):
        what = {"Absolute": ("absolute", "position"), "Relative": ("relative", "distance"),
                "Continuous": ("continuous", "speed")}[kind]
        self.call("move", **{what[0]: {what[1]: amount}})

    def stop(self):
        self.call("stop")

    def focus_position(self):
        status = self.call("getStatus")
        return number(status["focusStatus20"]["position"])

    def presets(self):
        return [p["token"] for p in self.call("getPresets")]

    def current_preset(self):
        return self.call("getCurrentPreset")["$"]["token"]

    def set_preset(self, token):
        self.call("setCurrentPreset", presetToken=token)


class ZeepClient:
    """Debian's python3-zeep driven by the WSDLs; schema imports read from the documents folder."""

    name = "python3-zeep"
    BINDINGS = {
        "device": ("ver10/device/wsdl/devicemgmt.wsdl", "{http://www.onvif.org/ver10/device/wsdl}DeviceBinding"),
        "media": ("ver10/media/wsdl/media.wsdl", "{http://www.onvif.org/ver10/media/wsdl}MediaBinding"),
        "imaging": ("ver20/imaging/wsdl/imaging.wsdl", "{http://www.onvif.org/ver20/imaging/wsdl}ImagingBinding"),
    }
    # onvif.xsd imports these by absolute URL; the documents folder holds local copies.
    REMOTE = {
        "https://www.w3.org/2003/05/soap-envelope": "soap12-envelope.xsd",
        "http://www.w3.org/2003/05/soap-envelope": "soap12-envelope.xsd",
    }

    def __init__(self, docs, server, user, password):
        import zeep
        import zeep.exceptions
        import zeep.transports
        import zeep.wsse.username

        self.zeep = zeep
        ext = os.path.join(docs, "ext")
        remote = self.REMOTE

        class LocalTransport(zeep.transports.Transport):
            def load(self, url):
                if url.startswith(("http://", "https://")):
                    local = remote.get(url) or url.rstrip("/").rsplit("/", 1)[1]
                    path = os.path.join(ext, local)
                    if not os.path.isfile(path):
                        raise IOError("no local copy of %s (no network here)" % url)
                    url = path
                return super().load(url)

        transport = LocalTransport()
        security = zeep.wsse.username.UsernameToken(user, password, use_digest=True)

        def service(kind, address):
            wsdl, binding = self.BINDINGS[kind]
            client = zeep.Client(os.path.join(docs, "wsdl", wsdl), transport=transport, wsse=security)
            return client, client.create_service(binding, address)

        self.device_client, self.device = service("device", server.url + "/onvif/device_service")
        # Like a client in the field: the other services where GetServices says they are.
        addresses = {s.Namespace: s.XAddr for s in self.device.GetServices(IncludeCapability=False)}
        self.media_client, self.media = service("media", addresses["http://www.onvif.org/ver10/media/wsdl"])
        self.imaging_client, self.imaging = service("imaging", addresses["http://www.onvif.org/ver20/imaging/wsdl"])
        self.source = self.media.GetVideoSources()[0].token
        profiles = self.media.GetProfiles()
        if not any(p.VideoSourceConfiguration is not None and p.VideoSourceConfiguration.SourceToken == self.source
                   for p in profiles):
            raise AssertionError("no profile has a video source configuration of %s" % self.source)

    def _call(self, operation, **args):
        try:
            return operation(**args)
        except self.zeep.exceptions.Fault as fault:
            subcodes = [str(s) for s in (fault.subcodes or [])]
            raise Refused("%s %s: %s" % (fault.code, " ".join(subcodes), fault.message))

    def close(self):
        pass

    def settings(self):
        s = self._call(self.imaging.GetImagingSettings, VideoSourceToken=self.source)
        return {"Brightness": number(s.Brightness), "IrCutFilter": s.IrCutFilter}

    def options(self):
        o = self._call(self.imaging.GetOptions, VideoSourceToken=self.source)
        return {"Brightness": (number(o.Brightness.Min), number(o.Brightness.Max)),
                "IrCutFilterModes": list(o.IrCutFilterModes)}

    def set(self, **fields):
        settings_type = self.imaging_client.get_type("{http://www.onvif.org/ver10/schema}ImagingSettings20")
        self._call(self.imaging.SetImagingSettings, VideoSourceToken=self.source,
                   ImagingSettings=settings_type(**fields), ForcePersistence=True)

    def move_options(self):
        o = self._call(self.imaging.GetMoveOptions, VideoSourceToken=self.source)
        found = {}
        for kind, field in (("Absolute", "Position"), ("Relative", "Distance"), ("Continuous", "Speed")):
            part = getattr(o, kind, None)
            if part is not None:
                span = getattr(part, field)
                found[kind] = {field.lower(): {"min": number(span.Min), "max": number(span.Max)}}
        return found

    def move(self, kind, amount):
        field = {"Absolute": "Position", "Relative": "Distance", "Continuous": "Speed"}[kind]
        self._call(self.imaging.Move, VideoSourceToken=self.source, Focus={kind: {field: amount}})

    def stop(self):
        self._call(self.imaging.Stop, VideoSourceToken=self.source)

    def focus_position(self):
        return number(self._call(self.imaging.GetStatus, VideoSourceToken=self.source).FocusStatus20.Position)

    def presets(self):
        return [p.token for p in self._call(self.imaging.GetPresets, VideoSourceToken=self.source)]

    def current_preset(self):
        return self._call(self.imaging.GetCurrentPreset, VideoSourceToken=self.source).token

    def set_preset(self, token):
        self._call(self.imaging.SetCurrentPreset, VideoSourceToken=self.source, PresetToken=token)
