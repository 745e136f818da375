#!/usr/bin/env python3
"""Keys pasted while parcourt waits on a FIFO whose writer is silent, then Esc.

The read of the shown file waits and watches the keys for an Esc meanwhile; every key
pasted is taken in during that wait and stays queued until the Esc ends the program. Prints
the CPU time of the whole run per 10,000 keys, how long the Esc typed after the paste took
to end the program, and the run's peak memory (its maximum resident set, which is reached
with every key queued).

    python3 bench/typeahead.py --parcourt build/viewer/parcourt [--keys 20000 80000]
    python3 bench/typeahead.py --parcourt build/viewer/parcourt --keys 0 1000000 --rounds 1
"""
import argparse
import fcntl
import os
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

ESC = b"\x1b"


def drain(fd):
    while select.select([fd], [], [], 0)[0]:
        try:
            if not os.read(fd, 1 << 16):
                return
        except OSError:
            return


def wait_for_output(fd, what, timeout_s=5.0):
    seen = b""
    end = time.monotonic() + timeout_s
    while what not in seen and time.monotonic() < end:
        if select.select([fd], [], [], 0.05)[0]:
            try:
                seen += os.read(fd, 1 << 16)
            except OSError:
                break
    return what in seen


def unread_input(slave):
    return struct.unpack("i", fcntl.ioctl(slave, termios.FIONREAD, b"\0\0\0\0"))[0]


def asleep(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rpartition(")")[2].split()[0] == "S"


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def run(parcourt, keys, scratch):
    fifo = os.path.join(scratch, "TUBE")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)
    # The silent writer: open for the whole run, never writes.
    writer = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    child = subprocess.Popen(["setsid", "--ctty", parcourt, "TUBE"], stdin=slave, stdout=slave, stderr=slave,
                             cwd=scratch, env=env, close_fds=True)
    try:
        if not wait_for_output(master, b"TUBE"):
            raise RuntimeError("no title")
        time.sleep(0.3)  # the start-up answers' wait is over; nothing is asked any more
        drain(master)
        paste = b"x" * keys
        sent = 0
        while sent < len(paste):
            _, writable, _ = select.select([master], [master], [], 1.0)
            drain(master)
            if writable:
                sent += os.write(master, paste[sent:sent + 4096])
        # Every key read and queued, the program asleep again: its peak so far, which the Esc
        # that ends it does not raise. (The rusage of its end would count the forked Python.)
        deadline = time.monotonic() + 60
        while (unread_input(slave) or not asleep(child.pid)) and time.monotonic() < deadline:
            drain(master)
            time.sleep(0.001)
        rss = peak_rss_kib(child.pid)
        esc_at = time.perf_counter()
        os.write(master, ESC)
        deadline = time.monotonic() + 120
        status = None
        while time.monotonic() < deadline:
            drain(master)
            pid, status, rusage = os.wait4(child.pid, os.WNOHANG)
            if pid:
                ended = time.perf_counter()
                return rusage.ru_utime + rusage.ru_stime, ended - esc_at, rss
            time.sleep(0.001)
        child.kill()
        raise RuntimeError("Esc did not end the program")
    finally:
        os.close(master)
        os.close(slave)
        os.close(writer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--parcourt", action="append", required=True,
                        help="the binary; repeat it to compare builds (LABEL=PATH gives a label)")
    parser.add_argument("--keys", type=int, nargs="+", default=[20000, 80000])
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        print("| build | keys | CPU per 10,000 keys | Esc to end | peak RSS |")
        print("|---|---:|---:|---:|---:|")
        for given in args.parcourt:
            label, _, path = given.rpartition("=")
            label = label or path
            for keys in args.keys:
                runs = [run(os.path.abspath(path), keys, scratch) for _ in range(args.rounds)]
                cpu = sorted(r[0] for r in runs)[len(runs) // 2]
                esc = sorted(r[1] for r in runs)[len(runs) // 2]
                rss = sorted(r[2] for r in runs)[len(runs) // 2]
                per_keys = f"{cpu * 10000 / keys * 1000:.1f} ms" if keys else "-"
                print(f"| {label} | {keys:,} | {per_keys} | {esc * 1000:.1f} ms | {rss:,} KiB |")
                sys.stdout.flush()


if __name__ == "__main__":
    main()
