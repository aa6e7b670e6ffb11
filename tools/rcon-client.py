#!/usr/bin/env python3
"""Remote-console client of the dedicated server.

    tools/rcon-client.py [--port 7780] [command ...]

Asks for the password (or reads VIRIVEZIR_RCON_PASSWORD), logs in, then runs
the commands given on the command line, or reads commands from the terminal
until "exit". The server listens on 127.0.0.1 only.

Wire: each line sent is UTF-8 text ending in a line feed; each reply is a
32-bit little-endian byte count followed by that many bytes of UTF-8 text,
which end in a line feed.
"""
import argparse
import getpass
import os
import socket
import struct
import sys


def read_reply(sock):
    def exactly(n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    header = exactly(4)
    if header is None:
        return None
    (length,) = struct.unpack("<I", header)
    body = exactly(length)
    if body is None:
        return None
    return body.decode("utf-8", errors="replace").rstrip("\n")


def main():
    parser = argparse.ArgumentParser(description="Remote console of the Virivezir dedicated server")
    parser.add_argument("--port", type=int, default=7780, help="remote console port (rcon.port, 7780)")
    parser.add_argument("--host", default="127.0.0.1", help="address (the server listens on 127.0.0.1 only)")
    parser.add_argument("command", nargs="*", help="commands to run, one per argument; none: read from the terminal")
    args = parser.parse_args()

    try:
        sock = socket.create_connection((args.host, args.port), timeout=10)
    except OSError as e:
        print(f"rcon: cannot connect to {args.host}:{args.port}: {e.strerror or e}", file=sys.stderr)
        return 1
    with sock:
        greeting = read_reply(sock)
        if greeting is None:
            print("rcon: the server closed the connection (locked out, or full)", file=sys.stderr)
            return 1
        if greeting.startswith("ERROR"):
            print(greeting, file=sys.stderr)
            return 1
        password = os.environ.get("VIRIVEZIR_RCON_PASSWORD")
        if password is None:
            password = getpass.getpass(greeting + " ")
        sock.sendall(password.encode("utf-8") + b"\n")
        answer = read_reply(sock)
        if answer is None or not answer.startswith("Authentication successful"):
            print(answer or "rcon: the server closed the connection", file=sys.stderr)
            return 1
        print(answer, file=sys.stderr)

        def run(line):
            sock.sendall(line.encode("utf-8") + b"\n")
            reply = read_reply(sock)
            if reply is None:
                return False
            print(reply)
            return reply != "Goodbye."

        if args.command:
            for line in args.command:
                if not run(line):
                    break
            return 0
        sock.settimeout(None)
        interactive = sys.stdin.isatty()
        while True:
            try:
                line = input("rcon> " if interactive else "")
            except EOFError:
                break
            if line.strip() and not run(line.strip()):
                break
    return 0


if __name__ == "__main__":
    sys.exit(main())
