#!/usr/bin/env python3
"""Runs the serial-port probe test under wine against real serial devices.

Wine opens \\\\.\\COM<n> through the link $WINEPREFIX/dosdevices/com<n>, read
when the port is opened. This script makes pseudo-terminals, links COM ports of
the test's prefix to them, runs the test program and removes the links again:

  free     a pseudo-terminal nobody holds
  held     a pseudo-terminal that this script holds and locks, so that no one
           else can open it (wine does no share-mode check on character
           devices, and TIOCEXCL does not stop root, so the lock is what makes
           the port busy for every user)
  zero     COM0, hundred COM100: probed like any other number
  unmapped numbers that have no link

While the test runs, it may ask (file "ask" in the handshake folder) whether
the free port's device is open anywhere; the answer comes from the terminal's
other side: with no open slave the master reports a hang-up.

Usage: run_serial_probe.py <wine> <test.exe> [test arguments...]
"""
import fcntl
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

TIOCSPTLCK = 0x40045431  # lock (1) or unlock (0) the slave of a pseudo-terminal

PORTS = {"free": 57, "held": 58, "zero": 0, "hundred": 100}
UNMAPPED = {"unmapped": 59, "unmapped2": 101, "huge": 4294967295}


def windows_path(unix_path):
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def slave_is_open(master):
    poll = select.poll()
    poll.register(master, select.POLLIN)
    return not any(ev & select.POLLHUP for _, ev in poll.poll(0))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    wine, exe, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    prefix = os.environ.get("WINEPREFIX")
    if not prefix:
        print("WINEPREFIX is not set")
        return 2
    dosdevices = os.path.join(prefix, "dosdevices")
    if not os.path.isdir(dosdevices):  # a new prefix: let wine create it first
        subprocess.run([wine, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    if not os.path.isdir(dosdevices):
        print("wine did not create " + dosdevices)
        return 2

    masters = {}
    links = []
    handshake = tempfile.mkdtemp(prefix="tb_serial_")
    try:
        for role, number in PORTS.items():
            master, slave = os.openpty()
            name = os.ttyname(slave)
            os.close(slave)
            masters[role] = master
            link = os.path.join(dosdevices, "com%d" % number)
            if os.path.lexists(link):
                os.unlink(link)  # left over from an earlier run, or a port of the machine
            os.symlink(name, link)
            links.append(link)
        fcntl.ioctl(masters["held"], TIOCSPTLCK, struct.pack("i", 1))
        for number in UNMAPPED.values():
            link = os.path.join(dosdevices, "com%d" % number)
            if os.path.lexists(link):
                print("%s exists: cannot test an unmapped port" % link)
                return 2
        if slave_is_open(masters["free"]):
            print("the free port's pseudo-terminal is open before the test")
            return 2

        env = dict(os.environ)
        env["TB_SERIAL_PORTS"] = ",".join("%s=%d" % kv for kv in list(PORTS.items()) + list(UNMAPPED.items()))
        env["TB_SERIAL_HANDSHAKE"] = windows_path(handshake)
        test = subprocess.Popen([wine, exe] + args, env=env, stdin=subprocess.DEVNULL)
        ask = os.path.join(handshake, "ask")
        deadline = time.time() + 240
        while test.poll() is None:
            if os.path.exists(ask):
                os.unlink(ask)
                answer = "held" if slave_is_open(masters["free"]) else "closed"
                tmp = os.path.join(handshake, "answer.tmp")
                with open(tmp, "w") as f:
                    f.write(answer)
                os.rename(tmp, os.path.join(handshake, "answer"))
            if time.time() > deadline:
                test.kill()
                print("the test did not finish in time")
                return 1
            time.sleep(0.02)
        return test.returncode
    finally:
        for link in links:
            if os.path.lexists(link):
                os.unlink(link)
        for master in masters.values():
            os.close(master)
        shutil.rmtree(handshake, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
