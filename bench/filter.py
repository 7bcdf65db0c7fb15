#!/usr/bin/env python3
"""qslfilter's time per message, as FBB runs it: `sh -c "./m_filter BODY B SENDER QSL 0"`
in the filter folder, for every message, while the whole BBS waits.

    bench/filter.py                        # build/bin/qslfilter, 300 rounds each
    bench/filter.py --bin DIR --rounds N --json FILE

Scenarios (each on tmpfs, /dev/shm, and on the disk of --disk, default /var/tmp):
  route bulletin   a 64 KiB bulletin to QSL: read, written to the spool, synced, renamed
  private mail     a 64 KiB private message: left alone (the common case)
  with next        the route bulletin, then a sysop's filter (/bin/true) behind ours
and the floors: `sh -c /bin/true` (what any filter costs FBB) and `sh -c "cp BODY X"`.
The spool is emptied outside the timing after every round, so that the folder
never grows. Each figure is the median of the rounds, with the 90th percentile.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
BODY_BYTES = 64 * 1024
TARGET_MS = 5.0


def route_body():
    lines = ["QSL ROUTES OF THE WEEK"]
    n = 0
    while sum(len(l) + 2 for l in lines) < BODY_BYTES - 200:
        lines += ["UPD/QSL", "QQ%dAB" % n, "UPDATED BY QQ9X: 2-JUN-1995", "QSL VIA QQ%dM" % (n % 97), "**/EXIT"]
        n += 1
    text = "\r\n".join(lines) + "\r\n"
    return (text + "X" * (BODY_BYTES - len(text) - 2) + "\r\n").encode()


def timed(command, cwd, env, cleanup, rounds):
    samples = []
    for _ in range(rounds):
        start = time.perf_counter()
        done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        samples.append((time.perf_counter() - start) * 1000)
        if done.returncode != 0 or done.stdout:
            sys.exit("%s ended with %d, output %r" % (command, done.returncode, done.stdout[:80]))
        cleanup()
    samples.sort()
    return {"median_ms": statistics.median(samples), "p90_ms": samples[int(len(samples) * 0.9) - 1],
            "rounds": rounds}


def run_on(place, label, qslfilter, rounds):
    root = tempfile.mkdtemp(prefix="qslfilter-bench-", dir=place)
    try:
        store = os.path.join(root, "store")
        folder = os.path.join(root, "filter")
        os.makedirs(store)
        os.makedirs(folder)
        os.symlink(qslfilter, os.path.join(folder, "m_filter"))
        body = os.path.join(root, "l_mes.tmp")
        with open(body, "wb") as f:
            f.write(route_body())
        env = {"PATH": "/usr/bin:/bin", "ORBELDX": store, "LANG": "C"}
        spool = os.path.join(store, "bulletins")

        def empty_spool():
            if os.path.isdir(spool):
                for name in os.listdir(spool):
                    os.unlink(os.path.join(spool, name))

        def nothing():
            pass

        copy = os.path.join(root, "copy")
        rows = []
        for name, command, cleanup, prepare in [
            ("floor: sh -c /bin/true", ["sh", "-c", "/bin/true"], nothing, None),
            ("floor: sh -c cp", ["sh", "-c", "cp %s %s" % (body, copy)], nothing, None),
            ("private mail", ["sh", "-c", "./m_filter %s P K1USR K1ABC 0" % body], nothing, None),
            ("route bulletin", ["sh", "-c", "./m_filter %s B K1USR QSL 0" % body], empty_spool, None),
            ("with next", ["sh", "-c", "./m_filter %s B K1USR QSL 0" % body], empty_spool, "/bin/true\n"),
        ]:
            next_file = os.path.join(store, "qslfilter.next")
            if prepare:
                with open(next_file, "w") as f:
                    f.write(prepare)
            elif os.path.exists(next_file):
                os.unlink(next_file)
            figures = timed(command, folder, env, cleanup, rounds)
            figures.update({"place": label, "scenario": name})
            rows.append(figures)
        return rows
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bin", default=os.path.join(REPO, "build", "bin"))
    p.add_argument("--rounds", type=int, default=300)
    p.add_argument("--disk", default="/var/tmp", help="a folder on a real disk")
    p.add_argument("--json", help="also write the figures to this file")
    args = p.parse_args()
    qslfilter = os.path.abspath(os.path.join(args.bin, "qslfilter"))
    if not os.access(qslfilter, os.X_OK):
        sys.exit("no qslfilter in %s (build first)" % args.bin)
    rows = run_on("/dev/shm", "tmpfs", qslfilter, args.rounds) + run_on(args.disk, "disk", qslfilter, args.rounds)
    print("| place | scenario | median | 90th percentile |")
    print("|---|---|---:|---:|")
    for r in rows:
        print("| %s | %s | %.2f ms | %.2f ms |" % (r["place"], r["scenario"], r["median_ms"], r["p90_ms"]))
    tmpfs_route = next(r for r in rows if r["place"] == "tmpfs" and r["scenario"] == "route bulletin")
    verdict = "met" if tmpfs_route["median_ms"] < TARGET_MS else "MISSED"
    print("\ntarget: a 64 KiB route bulletin under %.0f ms on tmpfs: %.2f ms, %s" %
          (TARGET_MS, tmpfs_route["median_ms"], verdict))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)


if __name__ == "__main__":
    main()
