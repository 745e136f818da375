#!/usr/bin/env python3
"""Side-by-side benchmark of parcourt, less, less -X and more in an 80x25 pseudo-terminal.

Every program runs in a fresh pty; the driver timestamps everything it writes, types keys
and finds the end of each burst of output by a quiet window whose length is not counted.
See bench/README.md for the figures and how to read them.
"""
import argparse
import datetime
import fcntl
import os
import pty
import random
import select
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

ROWS, COLS = 25, 80
ESC = b"\x1b"
PAGE_UP = b"\x1b[5~"
SPACE = b" "
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def now_ns():
    return time.perf_counter_ns()


def bench_env():
    env = {k: v for k, v in os.environ.items()
           if k not in ("LESS", "MORE", "LESSOPEN", "LESSCLOSE", "LINES", "COLUMNS", "PAGER")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8", LESSHISTFILE="-")
    return env


# ---------------------------------------------------------------- /proc readings

def proc_status(pid):
    fields = {}
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
    except OSError:
        pass
    return fields


def kib(value):
    return int(value.split()[0]) if value else 0


def cpu_ns(pid):
    """CPU time of the process in ns: schedstat is exact, stat ticks are the fallback."""
    try:
        with open(f"/proc/{pid}/schedstat") as schedstat:
            return int(schedstat.read().split()[0])
    except (OSError, ValueError, IndexError):
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1_000_000_000 // CLOCK_TICKS


def wakeups(pid):
    status = proc_status(pid)
    return int(status.get("voluntary_ctxt_switches", 0)) + int(status.get("nonvoluntary_ctxt_switches", 0))


def read_calls(pid):
    """Read-family system calls made so far (read, pread, readv...)."""
    try:
        with open(f"/proc/{pid}/io") as io:
            for line in io:
                if line.startswith("syscr:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def open_fds(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


# ---------------------------------------------------------------- one program in a pty

class Session:
    """One program in its own 80x25 pty. Output is drained with timestamps."""

    def __init__(self, argv, cwd, stdin_path=None, kitty=False):
        self.kitty = kitty
        env = bench_env()
        winsize = struct.pack("HHHH", ROWS, COLS, 0, 0)
        if stdin_path is None:
            # A spawn as a shell makes it; setsid(1) gives the program the pty as its
            # controlling terminal and then becomes the program (same pid, no fork).
            fd, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, winsize)
            self.spawn_ns = now_ns()
            self.popen = subprocess.Popen(["setsid", "--ctty"] + argv, stdin=slave, stdout=slave, stderr=slave,
                                          cwd=cwd, env=env, close_fds=True)
            pid = self.popen.pid
            os.close(slave)
        else:
            # Keys from a file: the controlling terminal cannot come from standard input.
            self.spawn_ns = now_ns()
            pid, fd = pty.fork()
            if pid == 0:
                try:
                    fcntl.ioctl(1, termios.TIOCSWINSZ, winsize)
                    os.chdir(cwd)
                    keys = os.open(stdin_path, os.O_RDONLY)
                    os.dup2(keys, 0)
                    os.close(keys)
                    os.execvpe(argv[0], argv, env)
                finally:
                    os._exit(127)
        self.pid, self.fd = pid, fd
        os.set_blocking(fd, False)
        self.pidfd = os.pidfd_open(pid)
        self.exited_ns = None
        self.rusage = None
        self.total_out = 0

    # Output -------------------------------------------------------------
    def _read_available(self):
        """Reads what is there; returns (bytes read, time) or (None, time) at end of output."""
        try:
            data = os.read(self.fd, 1 << 16)
        except BlockingIOError:
            return b"", now_ns()
        except OSError:  # EIO: every slave descriptor closed
            return None, now_ns()
        stamp = now_ns()
        if not data:
            return None, stamp
        self.total_out += len(data)
        if self.kitty:
            self._answer_queries(data)
        return data, stamp

    def _answer_queries(self, data):
        """Plays a terminal with the kitty keyboard protocol: answers its flags query and the
        primary device attributes that usually follow it."""
        if b"\x1b[?u" in data:
            os.write(self.fd, b"\x1b[?0u")
        if b"\x1b[c" in data:
            os.write(self.fd, b"\x1b[?62;22c")

    def burst(self, quiet_ms, first_timeout_s=2.0):
        """Waits for output, then reads until quiet_ms pass with none.

        Returns (time of the burst's last byte or None when nothing came, bytes, data)."""
        last = None
        count = 0
        chunks = []
        deadline = time.monotonic() + first_timeout_s
        while True:
            if last is None:
                timeout = deadline - time.monotonic()
                if timeout <= 0:
                    return None, 0, b""
            else:
                timeout = quiet_ms / 1000.0
            ready, _, _ = select.select([self.fd], [], [], timeout)
            if not ready:
                if last is not None:
                    return last, count, b"".join(chunks)
                continue
            data, stamp = self._read_available()
            if data is None:
                return last, count, b"".join(chunks)
            if data:
                last = stamp
                count += len(data)
                chunks.append(data)

    def drain(self):
        while True:
            data, _ = self._read_available()
            if not data:
                return

    # Input --------------------------------------------------------------
    def send(self, keys):
        """Writes all keys, draining output meanwhile so neither side blocks; returns the time
        of the first write."""
        first = None
        view = memoryview(keys)
        while view:
            try:
                written = os.write(self.fd, view)
                if first is None:
                    first = now_ns()
                view = view[written:]
            except BlockingIOError:
                pass
            if view:
                select.select([self.fd], [self.fd], [], 0.05)
                self.drain()
        return first

    def turn(self, keys, quiet_ms):
        """One key, its burst: (latency ns or None, bytes written to the terminal, reads made)."""
        reads_before = read_calls(self.pid)
        sent = now_ns()
        os.write(self.fd, keys)
        last, count, _ = self.burst(quiet_ms)
        reads = read_calls(self.pid) - reads_before
        return (None if last is None else last - sent), count, reads

    # Ending -------------------------------------------------------------
    def quit(self, keys, timeout_s=3.0):
        """Sends the quit key; returns the ns from the key to the process's exit, or None."""
        sent = now_ns()
        os.write(self.fd, keys)
        exited = self.wait_exit(timeout_s)
        return None if exited is None else exited - sent

    def wait_exit(self, timeout_s):
        deadline = time.monotonic() + timeout_s
        while self.exited_ns is None:
            timeout = deadline - time.monotonic()
            if timeout <= 0:
                return None
            ready, _, _ = select.select([self.fd, self.pidfd], [], [], timeout)
            if self.pidfd in ready:
                self.exited_ns = now_ns()
            if self.fd in ready:
                self.drain()
        return self.exited_ns

    def close(self):
        if self.exited_ns is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            _, status, self.rusage = os.wait4(self.pid, 0)
            self.status = status
        except ChildProcessError:
            pass
        os.close(self.pidfd)
        os.close(self.fd)


# ---------------------------------------------------------------- files

def text_block(seed, size):
    """CR LF lines of printable ASCII, lengths 0 to 150, words of varied length."""
    rng = random.Random(seed)
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:!?'()-"
    out = []
    size_now = 0
    line_no = 0
    while size_now < size:
        line_no += 1
        length = rng.choice((0, rng.randint(1, 40), rng.randint(20, 79), rng.randint(60, 150)))
        words = [f"{line_no:7d}"]
        used = 7
        while used < length:
            word = "".join(rng.choice(letters) for _ in range(rng.randint(1, 12)))
            words.append(word)
            used += len(word) + 1
        line = " ".join(words)[:max(length, 7)] + "\r\n"
        out.append(line)
        size_now += len(line)
    return "".join(out).encode("ascii")[:size]


def make_files(scratch):
    os.makedirs(scratch, exist_ok=True)
    mib = 1 << 20
    block = None

    def get_block():
        nonlocal block
        if block is None:
            block = text_block(7, mib)
        return block

    files = {}
    small = os.path.join(scratch, "small.txt")
    if not os.path.exists(small):
        with open(small, "wb") as out:
            out.write(b"".join(b"Ligne %2d du petit fichier, quelques mots de texte.\r\n" % n for n in range(1, 41)))
    files["small"] = small
    one = os.path.join(scratch, "text1m.txt")
    if (os.path.getsize(one) if os.path.exists(one) else 0) != mib:
        with open(one, "wb") as out:
            out.write(get_block())
    files["1MB"] = one
    big = os.path.join(scratch, "text200m.txt")
    if (os.path.getsize(big) if os.path.exists(big) else 0) != 200 * mib:
        with open(big, "wb") as out:
            for _ in range(200):
                out.write(get_block())
    files["200MB"] = big
    sparse = os.path.join(scratch, "sparse4g.bin")
    sparse_size = (4 << 30) + 16 * mib
    if (os.path.getsize(sparse) if os.path.exists(sparse) else 0) != sparse_size:
        # Text at the start and past 4 GiB, a hole in between.
        with open(sparse, "wb") as out:
            for _ in range(8):
                out.write(get_block())
            out.seek(4 << 30)
            for _ in range(8):
                out.write(get_block())
            out.truncate(sparse_size)
    files["4GiB sparse"] = sparse
    return files


# ---------------------------------------------------------------- floor helper

def build_helper(build_dir):
    source = os.path.join(HERE, "floor.cpp")
    binary = os.path.join(build_dir, "floor")
    os.makedirs(build_dir, exist_ok=True)
    if not os.path.exists(binary) or os.path.getmtime(binary) < os.path.getmtime(source):
        command = ["g++", "-O2", "-std=c++20", "-Wall", "-Wextra", source, "-o", binary]
        # Static when the C library allows it: the trivial program's exec is then a true floor.
        if subprocess.run(command + ["-static"]).returncode != 0:
            subprocess.run(command, check=True)
    return binary


def measure_pread(helper, path, count):
    out = subprocess.run([helper, "pread", path, str(count)], check=True, capture_output=True, text=True).stdout
    median, _minimum, _ = out.split()
    return float(median)


def measure_pread_after_idle(helper, path, calls, repetitions, sleep_ms):
    out = subprocess.run([helper, "pread-idle", path, str(calls), str(repetitions), str(sleep_ms)],
                         check=True, capture_output=True, text=True).stdout
    return float(out.split()[0])


def measure_round_trip(helper, cwd, spawns, trips):
    """Spawn-to-first-byte of the trivial program (median of spawns) and the key echo round
    trip, in ns."""
    exec_ns = []
    for _ in range(spawns):
        session = Session([helper, "echo"], cwd)
        try:
            last, _, _ = session.burst(5)
            exec_ns.append(last - session.spawn_ns)
            session.quit(b"q")
        finally:
            session.close()
    session = Session([helper, "echo"], cwd)
    try:
        session.burst(5)
        trips_ns = []
        for _ in range(trips):
            latency, _, _ = session.turn(b"x", 2)
            if latency is not None:
                trips_ns.append(latency)
        session.quit(b"q")
    finally:
        session.close()
    return statistics.median(exec_ns), statistics.median(trips_ns)


# ---------------------------------------------------------------- programs

def programs(parcourt, kitty, also=()):
    """With kitty, a second parcourt row runs on a terminal that speaks the kitty keyboard
    protocol, where Esc arrives as CSI 27 u and needs no timeout. Each of also, a (name, path)
    pair, is one more parcourt row: another build of it, side by side in the same run."""
    extra = [dict(name="parcourt kitty", argv=[parcourt], forward=SPACE, back=PAGE_UP, quit=b"\x1b[27u",
                  kitty=True)] if kitty else []
    others = [dict(name=name, argv=[path], forward=SPACE, back=PAGE_UP, quit=ESC) for name, path in also]
    return [
        dict(name="parcourt", argv=[parcourt], forward=SPACE, back=PAGE_UP, quit=ESC),
    ] + others + extra + [
        dict(name="less", argv=["less"], forward=SPACE, back=PAGE_UP, quit=b"q"),
        dict(name="less -X", argv=["less", "-X"], forward=SPACE, back=PAGE_UP, quit=b"q"),
        dict(name="more", argv=["more"], forward=SPACE, back=b"b", quit=b"q"),
    ]


def run_session(program, path, cwd, plan, paging):
    """One program on one file: every figure of the table, as one dict."""
    result = dict(fwd=[], back=[], bytes_fwd=[], reads_fwd=[], deep_fwd=[], deep_back=[], deep_bytes_fwd=[])
    session = Session(program["argv"] + [os.path.basename(path)], cwd, kitty=program.get("kitty", False))
    try:
        last, count, _ = session.burst(plan.quiet_start_ms, first_timeout_s=5.0)
        if last is None:
            result["error"] = "no first screen"
            return result
        result["startup"] = last - session.spawn_ns
        result["startup_bytes"] = count
        result["startup_reads"] = read_calls(session.pid)

        cpu0, wake0 = cpu_ns(session.pid), wakeups(session.pid)
        idle_last, idle_bytes, _ = session.burst(1, first_timeout_s=plan.idle_s)
        result["idle_cpu"] = (cpu_ns(session.pid) - cpu0) / (plan.idle_s * 1e9)
        result["idle_wakeups"] = wakeups(session.pid) - wake0
        result["idle_bytes"] = idle_bytes

        def page(into_fwd, into_back, into_bytes, reads=None):
            for _ in range(plan.turns):
                latency, count, read_count = session.turn(program["forward"], plan.quiet_ms)
                if latency is not None:
                    into_fwd.append(latency)
                    into_bytes.append(count)
                    if reads is not None:
                        reads.append(read_count)
            for _ in range(plan.turns // 2):
                latency, _, _ = session.turn(program["back"], plan.quiet_ms)
                if latency is not None:
                    into_back.append(latency)

        if paging:
            page(result["fwd"], result["back"], result["bytes_fwd"], result["reads_fwd"])
            sent = session.send(program["forward"] * plan.typeahead)
            last, _, _ = session.burst(plan.quiet_typeahead_ms, first_timeout_s=5.0)
            if last is not None:
                result["typeahead"] = plan.typeahead / ((last - sent) / 1e9)
            page(result["deep_fwd"], result["deep_back"], result["deep_bytes_fwd"])

        result["rss_kib"] = kib(proc_status(session.pid).get("VmHWM"))
        result["quit"] = session.quit(program["quit"])
    finally:
        session.close()
    if session.rusage is not None:
        result["maxrss_kib"] = session.rusage.ru_maxrss
    return result


# ---------------------------------------------------------------- report

def median_or_none(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt_ms(ns):
    return "—" if ns is None else f"{ns / 1e6:.2f}"


def fmt_range(values):
    if not values:
        return "—"
    return f"{min(values) / 1e6:.2f} / {statistics.median(values) / 1e6:.2f} / {max(values) / 1e6:.2f}"


def ratio(value, reference):
    if value is None or not reference:
        return "—"
    return f"{value / reference:.2f}x"


def summarise(sessions):
    """Figures of one program on one file over all rounds."""
    pool = lambda key: [v for s in sessions for v in s.get(key, [])]
    scalar = lambda key: median_or_none([s.get(key) for s in sessions])
    return dict(
        startup=scalar("startup"), startup_reads=scalar("startup_reads"),
        fwd=pool("fwd"), back=pool("back"), deep_fwd=pool("deep_fwd"), deep_back=pool("deep_back"),
        bytes_fwd=median_or_none(pool("bytes_fwd")), deep_bytes_fwd=median_or_none(pool("deep_bytes_fwd")),
        reads_fwd=median_or_none(pool("reads_fwd")),
        idle_cpu=scalar("idle_cpu"), idle_wakeups=scalar("idle_wakeups"),
        idle_wakeups_max=max((s.get("idle_wakeups", 0) for s in sessions), default=None),
        rss_kib=scalar("rss_kib"), typeahead=scalar("typeahead"), quit=scalar("quit"),
        errors=sorted({s["error"] for s in sessions if "error" in s}),
    )


def report(figures, names, files, floor, plan, rounds):
    """Markdown: one table per file, programs as columns, then parcourt against less and the floor."""
    lines = []
    lines.append(f"Run {datetime.date.today().isoformat()}, {os.cpu_count()} cores, {rounds} rounds, "
                 f"{plan.turns} turns forward and {plan.turns // 2} back at each position, "
                 f"deep = after {plan.typeahead} pages typed ahead; latencies min / median / max in ms.")
    lines.append("")
    lines.append(f"Floor: exec of a trivial program {fmt_ms(floor['exec'])} ms, pty key round trip "
                 f"{floor['rtt'] / 1000:.1f} µs, one 1-byte pread {floor['pread']:.0f} ns in a tight loop "
                 f"({floor['pread_idle']:.0f} ns in bursts of 850 after {plan.quiet_ms} ms asleep, as a page turn "
                 f"does); the floor columns use the tight-loop cost.")
    for file_name in files:
        row_of = {name: figures[(name, file_name)] for name in names}
        p, l = row_of.get("parcourt"), row_of.get("less")
        paging = file_name != "small"
        lines.append("")
        lines.append(f"### {file_name}")
        lines.append("")
        lines.append("| figure | " + " | ".join(names) + " | parcourt / less | floor | parcourt / floor |")
        lines.append("|---" * (len(names) + 4) + "|")

        def add(label, cell, value=None, floor_value=None):
            cells = [cell(row_of[name]) for name in names]
            of = lambda f: None if (f is None or value is None) else value(f)
            ratio_cell = ratio(of(p), of(l)) if value else ""
            floor_cell = "" if floor_value is None else floor_value[0]
            floor_ratio = "" if floor_value is None else ratio(of(p), floor_value[1])
            lines.append(f"| {label} | " + " | ".join(cells) + f" | {ratio_cell} | {floor_cell} | {floor_ratio} |")

        startup_floor = None
        if p and p["startup_reads"] is not None:
            ns = floor["exec"] + p["startup_reads"] * floor["pread"]
            startup_floor = (fmt_ms(ns), ns)
        add("start-up ms", lambda f: fmt_ms(f["startup"]), lambda f: f["startup"], startup_floor)
        if paging:
            turn_floor = None
            if p and p["reads_fwd"] is not None:
                ns = floor["rtt"] + p["reads_fwd"] * floor["pread"]
                turn_floor = (fmt_ms(ns), ns)
            med = lambda key: (lambda f: median_or_none(f[key]))
            add("turn forward, near", lambda f: fmt_range(f["fwd"]), med("fwd"), turn_floor)
            add("Page Up, near", lambda f: fmt_range(f["back"]), med("back"), turn_floor)
            add("turn forward, deep", lambda f: fmt_range(f["deep_fwd"]), med("deep_fwd"), turn_floor)
            add("Page Up, deep", lambda f: fmt_range(f["deep_back"]), med("deep_back"), turn_floor)
            add("bytes per turn, near", lambda f: str(f["bytes_fwd"] or "—"), lambda f: f["bytes_fwd"])
            add("bytes per turn, deep", lambda f: str(f["deep_bytes_fwd"] or "—"), lambda f: f["deep_bytes_fwd"])
            add("read calls per turn", lambda f: str(f["reads_fwd"] or "—"), lambda f: f["reads_fwd"])
            add("type-ahead pages/s", lambda f: "—" if f["typeahead"] is None else f"{f['typeahead']:.0f}",
                lambda f: f["typeahead"])
        add("idle CPU (core fraction)", lambda f: "—" if f["idle_cpu"] is None else f"{f['idle_cpu']:.5f}")
        add("idle wake-ups in 2 s (median / max)",
            lambda f: "—" if f["idle_wakeups"] is None else f"{f['idle_wakeups']:.0f} / {f['idle_wakeups_max']}")
        add("peak RSS KiB", lambda f: "—" if f["rss_kib"] is None else f"{f['rss_kib']:.0f}", lambda f: f["rss_kib"])
        add("quit ms", lambda f: fmt_ms(f["quit"]), lambda f: f["quit"])
        errors = [f"{name}: {', '.join(row_of[name]['errors'])}" for name in names if row_of[name]["errors"]]
        if errors:
            lines.append("")
            lines.append("Problems: " + "; ".join(errors))
    return "\n".join(lines)


def update_readme(table, section="results"):
    readme = os.path.join(HERE, "README.md")
    with open(readme) as source:
        text = source.read()
    start, end = f"<!-- {section} start -->", f"<!-- {section} end -->"
    if start in text and end in text:
        head, rest = text.split(start, 1)
        _, tail = rest.split(end, 1)
        text = f"{head}{start}\n{table}\n{end}{tail}"
        with open(readme, "w") as out:
            out.write(text)


# ---------------------------------------------------------------- soak

def soak(parcourt, files, scratch, turns):
    """Long runs through the 200 MB file: redirected keys, then typed keys with Page Up."""
    path = files["200MB"]
    rows = []
    rows.append(f"Soak: {turns} page turns through {os.path.basename(path)} ({os.cpu_count()} cores, "
               f"{datetime.date.today().isoformat()})")
    rows.append("")
    rows.append("| run | seconds | pages/s | RSS KiB first / last / max | open fds first / last / max | exit |")
    rows.append("|---|---|---|---|---|---|")

    def sample(session, samples):
        status = proc_status(session.pid)
        if status:
            samples.append((kib(status.get("VmRSS")), open_fds(session.pid)))

    def line(label, started, finished, samples, exit_note):
        seconds = (finished - started) / 1e9
        rss = [s[0] for s in samples[1:] or samples]
        fds = [s[1] for s in samples[1:] or samples]
        rows.append(f"| {label} | {seconds:.1f} | {turns / seconds:.0f} | {rss[0]} / {rss[-1]} / {max(rss)} | "
                   f"{fds[0]} / {fds[-1]} / {max(fds)} | {exit_note} |")

    # Redirected: every byte of standard input is one key, so only single-byte keys exist
    # there (an ESC byte is the Esc key and ends the run); Page Up needs the terminal run.
    keys = os.path.join(scratch, "soak-keys.bin")
    with open(keys, "wb") as out:
        out.write(SPACE * turns)
    session = Session([parcourt, os.path.basename(path)], scratch, stdin_path=keys)
    samples = []
    try:
        started = session.spawn_ns
        next_sample = time.monotonic()
        while session.exited_ns is None:
            if time.monotonic() >= next_sample:
                sample(session, samples)
                next_sample += 0.25
            session.wait_exit(0.05)
        finished = session.exited_ns
    finally:
        session.close()
    line("redirected Spaces", started, finished, samples, f"status {os.waitstatus_to_exitcode(session.status)}")

    # Typed ahead through the terminal in chunks: four Spaces then one Page Up.
    session = Session([parcourt, os.path.basename(path)], scratch)
    samples = []
    turns_at = {}

    def measure_turns(where):
        # One key at a time, as in the main run, to compare page 1 with the far end of the soak.
        forward = [session.turn(SPACE, 15) for _ in range(20)]
        back = [session.turn(PAGE_UP, 15) for _ in range(10)]
        turns_at[where] = ([t[0] for t in forward if t[0] is not None], [t[0] for t in back if t[0] is not None],
                           median_or_none([t[1] for t in forward]), median_or_none([t[2] for t in forward]))

    try:
        session.burst(20, first_timeout_s=5.0)
        measure_turns("near")
        started = now_ns()
        chunk = (SPACE * 4 + PAGE_UP) * 200
        for _ in range(turns // 1000):
            session.send(chunk)
            session.burst(20)
            sample(session, samples)
        finished = now_ns()
        measure_turns("far")
        quit_ns = session.quit(ESC)
    finally:
        session.close()
    line("typed Space x4 + Page Up", started, finished, samples,
         f"status {os.waitstatus_to_exitcode(session.status)}, quit {fmt_ms(quit_ns)} ms")
    rows.append("")
    far_page = 11 + turns * 3 // 5
    far_mb = far_page * (turns_at["far"][3] or 0) / 1e6
    rows.append(f"Page turns of the typed run, one key at a time, at its start and after its {turns} keys "
                f"(page {far_page}, about {far_mb:.0f} MB in): min / median / max ms.")
    rows.append("")
    rows.append("| where | Space | Page Up | bytes per turn | read calls per turn |")
    rows.append("|---|---|---|---|---|")
    for where, (forward, back, count, reads) in turns_at.items():
        rows.append(f"| {where} | {fmt_range(forward)} | {fmt_range(back)} | {count} | {reads} |")
    return "\n".join(rows)


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--parcourt", default=os.path.join(REPO, "build", "viewer", "parcourt"))
    parser.add_argument("--scratch", default="/tmp/parcourt-bench", help="where the test files are made and kept")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build-bench", "bench"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="smoke run of under a minute")
    parser.add_argument("--soak", action="store_true", help="100,000 page turns; memory and descriptors sampled")
    parser.add_argument("--only", action="append", help="program names to run (repeatable)")
    parser.add_argument("--kitty", action="store_true",
                        help="also run parcourt on a terminal answering the kitty keyboard protocol")
    parser.add_argument("--readme", action="store_true", help="write the table into bench/README.md")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                        help="another parcourt binary as a row of its own, such as an earlier build (repeatable)")
    args = parser.parse_args()
    also = []
    for entry in args.also:
        name, _, path = entry.partition("=")
        if not name or not path:
            parser.error(f"--also wants NAME=PATH, not {entry!r}")
        also.append((name, os.path.abspath(path)))

    parcourt = os.path.abspath(args.parcourt)
    files = make_files(args.scratch)
    helper = build_helper(args.build_dir)
    if args.soak:
        table = soak(parcourt, files, args.scratch, 100_000)
        print(table)
        if args.readme:
            update_readme(table, "soak")
        return

    plan = argparse.Namespace(turns=20, typeahead=2000, idle_s=2.0, quiet_ms=15, quiet_start_ms=40,
                              quiet_typeahead_ms=100)
    rounds = args.rounds
    if args.quick:
        plan.turns, plan.typeahead, plan.idle_s, rounds = 6, 100, 2.0, 1
        files = {k: v for k, v in files.items() if k in ("small", "1MB", "4GiB sparse")}
    typeahead_for = {"1MB": min(plan.typeahead, 300)}

    # The floor is measured in every round, beside the programs, so it sees the same load.
    floor_samples = dict(pread=[], pread_idle=[], exec=[], rtt=[])

    chosen = [p for p in programs(parcourt, args.kitty, also) if not args.only or p["name"] in args.only]
    results = {(p["name"], f): [] for p in chosen for f in files}
    for round_no in range(rounds):
        floor_samples["pread"].append(measure_pread(helper, files["1MB"], 1_000_000))
        floor_samples["pread_idle"].append(measure_pread_after_idle(helper, files["1MB"], 850, 30, plan.quiet_ms))
        exec_ns, rtt_ns = measure_round_trip(helper, args.scratch, 4, 100)
        floor_samples["exec"].append(exec_ns)
        floor_samples["rtt"].append(rtt_ns)
        for file_name, path in files.items():
            order = chosen[round_no % len(chosen):] + chosen[:round_no % len(chosen)]
            for program in order:
                file_plan = argparse.Namespace(**vars(plan))
                file_plan.typeahead = typeahead_for.get(file_name, plan.typeahead)
                outcome = run_session(program, path, args.scratch, file_plan, paging=file_name != "small")
                results[(program["name"], file_name)].append(outcome)
        print(f"round {round_no + 1}/{rounds} done", file=sys.stderr)
    floor = {key: statistics.median(values) for key, values in floor_samples.items()}
    figures = {key: summarise(value) for key, value in results.items()}
    table = report(figures, [p["name"] for p in chosen], list(files), floor, plan, rounds)
    print(table)
    if args.readme:
        update_readme(table)


if __name__ == "__main__":
    main()
