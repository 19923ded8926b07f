#!/usr/bin/python3
"""One outside ONVIF client against sensorctl onvif on a fresh sample device, end to end.

Usage: onvif_client_test.py --client node|zeep|util --sensorctl BUILD/sensorctl --root DIR
                            [--node-modules DIR]
The client connects with a user and password from a users file, reads settings and options, sets
brightness and the IR cut filter, is refused an out-of-range value, moves focus, switches a preset,
and after a new start of sensorctl reads the saved values (scenario.py). Exit status 77 is a skip
(ctest's SKIP_RETURN_CODE), said in one line.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import clients  # noqa: E402
import onvif_harness as harness  # noqa: E402
import scenario  # noqa: E402

SKIP = 77
USER, PASSWORD = "operator", "e2e-Secret-7"


def skip(why):
    print("skip: " + why)
    sys.exit(SKIP)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", choices=("node", "zeep", "util"), required=True)
    parser.add_argument("--sensorctl", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--node-modules")
    args = parser.parse_args()

    if args.client == "util":
        import util_client
        return util_client.main(args, USER, PASSWORD, skip)

    if args.client == "node":
        if not os.path.isfile(os.path.join(args.node_modules or "", "onvif", "package.json")):
            raise SystemExit("npm onvif is not installed in %s: run make onvif-clients" % args.node_modules)
        connect = lambda server: clients.NodeClient(args.node_modules, server, USER, PASSWORD)  # noqa: E731
    else:
        docs = harness.docs_folder()
        if docs is None:
            skip("python3-zeep needs the ONVIF WSDLs: no ../shared/onvif and no ONVIF_DOCS")
        connect = lambda server: clients.ZeepClient(docs, server, USER, PASSWORD)  # noqa: E731

    checks = harness.Checks(args.client)
    server = harness.Server(args.sensorctl, args.root, [("admin", "other-Secret-1"), (USER, PASSWORD)])
    client = None
    try:
        client = connect(server)
        checks.expect(True, "%s connected as %s" % (client.name, USER))
        client = scenario.run(client, server, checks, lambda: connect(server))
    finally:
        if client is not None:
            client.close()
        status = server.stop()
    checks.expect(status == 0, "sensorctl onvif stopped cleanly on SIGTERM (status %s)" % status, server.stderr())
    return 0


if __name__ == "__main__":
    sys.exit(main())
