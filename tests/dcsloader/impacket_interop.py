"""Drives the loader's ncacn_ip_tcp endpoint with impacket's DCE/RPC client.

usage: impacket_interop.py PORT

Checks that the bind of DcsLoaderRpc 1.0 over NDR is accepted, that a bind
of a version the server does not have is refused, and that calls of an
unauthenticated caller get the access-denied fault. Exit code 0 when all
hold; the failures are printed.
"""
import struct
import sys

from impacket.dcerpc.v5 import rpcrt, transport
from impacket.uuid import uuidtup_to_bin

IFACE = "704d3ef4-f563-4eb1-bd99-5bd8835679f4"


def connect(port):
    t = transport.DCERPCTransportFactory("ncacn_ip_tcp:127.0.0.1[%d]" % port)
    t.set_connect_timeout(5)
    dce = t.get_dce_rpc()
    dce.connect()
    return dce


def main():
    port = int(sys.argv[1])
    failures = []

    dce = connect(port)
    ack = dce.bind(uuidtup_to_bin((IFACE, "1.0")))
    results = rpcrt.MSRPCBindAck(ack.getData()) if not isinstance(ack, rpcrt.MSRPCBindAck) else ack
    if results["ctx_num"] != 1:
        failures.append("bind_ack has %d results" % results["ctx_num"])

    # GetSensorDensity(0, pipe "QC\0"): the ignored long, one chunk, the end.
    name = b"VEK CL4100 QC\0"
    stub = struct.pack("<l", 0) + struct.pack("<L", len(name)) + name
    stub += b"\0" * (-len(stub) % 4) + struct.pack("<L", 0)
    for opnum, body in ((0, stub), (1, b"")):
        try:
            dce.call(opnum, body)
            dce.recv()
            failures.append("opnum %d of an unauthenticated caller was served" % opnum)
        except rpcrt.DCERPCException as e:
            # impacket names the fault's status: 5 is rpc_s_access_denied.
            if "rpc_s_access_denied" not in str(e):
                failures.append("opnum %d: %s, not access denied" % (opnum, e))
    dce.disconnect()

    dce = connect(port)
    try:
        dce.bind(uuidtup_to_bin((IFACE, "2.0")))
        failures.append("a bind of version 2.0 was accepted")
    except rpcrt.DCERPCException:
        pass
    dce.disconnect()

    for f in failures:
        print(f)
    print("interop: %d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
