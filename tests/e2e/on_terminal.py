"""Runs a program with a terminal, as a clerk would: its standard input on a new pseudo-terminal
200 columns wide, and its standard error there too unless --input-only is given (then it goes to
a pipe, as when the run's messages are sent to a file). A box's question ("[Enter] OK ", in
Spanish "[Enter] Aceptar ") is answered with Enter. Prints JSON: exit, timed_out, terminal (what
the terminal showed), err.

  on_terminal.py [--input-only] [--timeout SECONDS] -- PROGRAM ARGS...
"""
import fcntl
import json
import os
import pty
import select
import struct
import subprocess
import sys
import termios
import time


def main():
    args = sys.argv[1:]
    input_only = "--input-only" in args
    timeout = 60.0
    if "--timeout" in args:
        timeout = float(args[args.index("--timeout") + 1])
    program = args[args.index("--") + 1:]
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 200, 0, 0))
    child = subprocess.Popen(program, stdin=slave, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE if input_only else slave,
                             start_new_session=True)
    os.close(slave)
    shown = b""
    answered = 0
    deadline = time.monotonic() + timeout
    timed_out = False
    while True:
        if time.monotonic() > deadline:
            timed_out = True
            child.kill()
            break
        ready, _, _ = select.select([master], [], [], 0.1)
        data = b""
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:  # the terminal's other side is closed
                data = b""
            shown += data
            if shown.count(b"[Enter] ") > answered:
                answered += 1
                os.write(master, b"\n")
        if not data and child.poll() is not None:
            break
    err = child.stderr.read() if input_only else b""
    code = child.wait()
    print(json.dumps({"exit": code, "timed_out": timed_out,
                      "terminal": shown.decode("utf-8", "replace"),
                      "err": err.decode("utf-8", "replace")}))


if __name__ == "__main__":
    main()
