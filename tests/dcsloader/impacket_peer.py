"""The loader's DcsLoaderRpc driven by impacket's DCE/RPC client, a peer
this project did not write.

usage:
  impacket_peer.py check ENDPOINT PRINTER RESULT TEXT
  impacket_peer.py crowd ENDPOINT PRINTER RESULT TEXT [--idle N] [--trickle N]
                         [--clients N] [--calls N] [--gap SECONDS]

ENDPOINT is tcp:PORT (on loopback) or pipe:SOCKET (the Unix socket of a
\\pipe\\ endpoint). PRINTER is the name sent to GetSensorDensity; RESULT
(a number, 0x.. for hexadecimal) and TEXT are the reading it must answer.

check: the bind of DcsLoaderRpc 1.0 over NDR is accepted and one of 2.0
refused; NoOperation answers with no stub data; GetSensorDensity answers
with one chunk of RESULT and TEXT and its NUL, then the empty chunk.

crowd: while IDLE connections bind and then say nothing and TRICKLE
connections bind and send a request one byte every GAP seconds (each one
opened again whenever the server drops it), CLIENTS callers make CALLS
calls each, NoOperation and GetSensorDensity in turn, each call on a
connection of its own. Prints the figures; every well-behaved call must be
served with the right answer.

Exit code 0 when all holds; the failures are printed.
"""
import argparse
import collections
import select
import socket
import struct
import sys
import threading
import time

from impacket.dcerpc.v5 import rpcrt, transport
from impacket.uuid import uuidtup_to_bin

IFACE = ("704d3ef4-f563-4eb1-bd99-5bd8835679f4", "1.0")


class Stream(transport.TCPTransport):
    """impacket's stream transport on loopback TCP or on a Unix socket; a
    server that closes the connection is an error here, not a wait."""

    def __init__(self, endpoint):
        kind, _, where = endpoint.partition(":")
        transport.TCPTransport.__init__(self, "127.0.0.1", int(where) if kind == "tcp" else 0)
        self.kind, self.where = kind, where
        self.set_connect_timeout(10)

    def connect(self):
        if self.kind == "tcp":
            s, address = socket.socket(socket.AF_INET, socket.SOCK_STREAM), ("127.0.0.1", int(self.where))
        else:
            s, address = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM), self.where
        s.settimeout(self.get_connect_timeout())
        try:
            s.connect(address)
        except OSError as e:
            s.close()
            raise rpcrt.DCERPCException("could not connect: %s" % e)
        self._TCPTransport__socket = s
        return 1

    def sock(self):
        return self._TCPTransport__socket

    def _take(self, count):
        data = b""
        while len(data) < count:
            more = self.sock().recv(count - len(data))
            if not more:
                raise rpcrt.DCERPCException("connection closed by the server")
            data += more
        return data

    def recv(self, forceRecv=0, count=0):
        if count:
            return self._take(count)
        header = self._take(16)  # a whole PDU
        return header + self._take(struct.unpack("<H", header[8:10])[0] - 16)


def density_stub(printer):
    name = printer.encode("latin-1") + b"\0"
    stub = struct.pack("<l", 0) + struct.pack("<L", len(name)) + name
    return stub + b"\0" * (-len(stub) % 4) + struct.pack("<L", 0)


def density_chunks(stub):
    chunks, at = [], 0
    while True:
        at += -at % 4
        if at + 4 > len(stub):
            raise ValueError("the pipe breaks off")
        n = struct.unpack("<L", stub[at:at + 4])[0]
        at += 4
        if at + n > len(stub):
            raise ValueError("a chunk is longer than the reply")
        chunks.append(stub[at:at + n])
        at += n
        if n == 0:
            return chunks


def check_answer(opnum, answer, result, text):
    """None when the answer is right, else what is wrong."""
    if opnum == 1:
        return None if answer == b"" else "NoOperation answered %d bytes" % len(answer)
    try:
        chunks = density_chunks(answer)
    except ValueError as e:
        return "GetSensorDensity: %s" % e
    want = struct.pack("<L", result) + text.encode("latin-1") + b"\0"
    if chunks != [want, b""]:
        return "GetSensorDensity answered %r" % chunks
    return None


def call(endpoint, opnum, printer):
    dce = Stream(endpoint).get_dce_rpc()
    dce.connect()
    try:
        dce.bind(uuidtup_to_bin(IFACE))
        dce.call(opnum, density_stub(printer) if opnum == 0 else b"")
        return dce.recv()
    finally:
        dce.disconnect()


def check(args):
    failures = []
    for opnum in (1, 0):
        try:
            problem = check_answer(opnum, call(args.endpoint, opnum, args.printer), args.result, args.text)
            if problem:
                failures.append(problem)
        except Exception as e:  # impacket raises its own and socket errors
            failures.append("opnum %d: %s" % (opnum, e))
    dce = Stream(args.endpoint).get_dce_rpc()
    dce.connect()
    try:
        dce.bind(uuidtup_to_bin((IFACE[0], "2.0")))
        failures.append("a bind of version 2.0 was accepted")
    except rpcrt.DCERPCException:
        pass
    dce.disconnect()
    return failures


class Hostile(threading.Thread):
    """One idle or trickling connection, opened again whenever the server
    drops it, until told to stop."""

    def __init__(self, endpoint, gap, trickle, stop):
        threading.Thread.__init__(self, daemon=True)
        self.endpoint, self.gap, self.trickle, self.stop = endpoint, gap, trickle, stop
        self.drops, self.longest, self.errors = 0, 0.0, 0

    def run(self):
        request = rpcrt.MSRPCRequestHeader()
        request["op_num"] = 0
        request["ctx_id"] = 0
        request["call_id"] = 2
        request["flags"] = rpcrt.PFC_FIRST_FRAG | rpcrt.PFC_LAST_FRAG
        request["pduData"] = density_stub("trickle")
        request["alloc_hint"] = len(request["pduData"])
        data = request.get_packet()
        while not self.stop.is_set():
            t = Stream(self.endpoint)
            dce = t.get_dce_rpc()
            try:
                dce.connect()
                dce.bind(uuidtup_to_bin(IFACE))
            except Exception:
                self.errors += 1
                try:
                    dce.disconnect()
                except Exception:  # never connected
                    pass
                time.sleep(0.05)
                continue
            s, opened, at = t.sock(), time.monotonic(), 0
            while not self.stop.is_set():
                if self.trickle:
                    try:
                        s.send(data[at % len(data):at % len(data) + 1])
                        at += 1
                    except OSError:
                        break
                ready, _, _ = select.select([s], [], [], self.gap if self.trickle else 0.1)
                if ready:
                    try:
                        if not s.recv(4096):
                            break
                    except OSError:
                        break
            else:
                dce.disconnect()
                return
            self.drops += 1
            self.longest = max(self.longest, time.monotonic() - opened)
            dce.disconnect()


def crowd(args):
    stop = threading.Event()
    hostile = [Hostile(args.endpoint, args.gap, False, stop) for _ in range(args.idle)]
    hostile += [Hostile(args.endpoint, args.gap, True, stop) for _ in range(args.trickle)]
    for h in hostile:
        h.start()
    time.sleep(0.5)  # the hostile connections in place first
    lock = threading.Lock()
    served, kinds, slowest = [0], collections.Counter(), [0.0]

    def caller(i):
        for n in range(args.calls):
            opnum = (i + n) % 2
            start = time.monotonic()
            try:
                problem = check_answer(opnum, call(args.endpoint, opnum, args.printer), args.result, args.text)
            except Exception as e:
                problem = str(e) or type(e).__name__
            took = time.monotonic() - start
            with lock:
                slowest[0] = max(slowest[0], took)
                if problem:
                    kinds[problem] += 1
                else:
                    served[0] += 1

    start = time.monotonic()
    callers = [threading.Thread(target=caller, args=(i,)) for i in range(args.clients)]
    for c in callers:
        c.start()
    for c in callers:
        c.join()
    took = time.monotonic() - start
    stop.set()
    for h in hostile:
        h.join(5)
    total = args.clients * args.calls
    idle, trickling = hostile[:args.idle], hostile[args.idle:]
    print("crowd on %s: %d of %d well-behaved calls served in %.1f s (slowest %.2f s)"
          % (args.endpoint.split(":")[0], served[0], total, took, slowest[0]))
    print("  idle connections: %d, dropped by the server %d times, longest held %.1f s"
          % (len(idle), sum(h.drops for h in idle), max([h.longest for h in idle] or [0])))
    print("  trickling connections: %d (a byte every %.2f s), dropped %d times, longest held %.1f s"
          % (len(trickling), args.gap, sum(h.drops for h in trickling),
             max([h.longest for h in trickling] or [0])))
    print("  hostile connections refused: %d" % sum(h.errors for h in hostile))
    return ["%d calls: %s" % (n, kind) for kind, n in kinds.most_common()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", choices=("check", "crowd"))
    parser.add_argument("endpoint")
    parser.add_argument("printer")
    parser.add_argument("result", type=lambda v: int(v, 0))
    parser.add_argument("text")
    parser.add_argument("--idle", type=int, default=10)
    parser.add_argument("--trickle", type=int, default=10)
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--calls", type=int, default=10)
    parser.add_argument("--gap", type=float, default=0.05)
    args = parser.parse_args()
    failures = check(args) if args.mode == "check" else crowd(args)
    for f in failures:
        print(f)
    print("%s: %d failed" % (args.mode, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
