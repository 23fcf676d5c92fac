#!/usr/bin/env python3
"""Stand-in for the server framework's RCON listener, for tests and the demo (Python 3 standard
library only). Listens on 127.0.0.1 and speaks the framework's line protocol:

  on connect        "RocketRcon v<version>"
  login <password>  only the first blank-separated word after "login" is compared; success is
                    silent (--compatible: "Logged in."), a wrong one gets "Error: Invalid
                    password!" (--compatible: "Authentication failed.") and "Good bye!", and the
                    connection closes about 1.5 s later
  before a login    any other line gets "Error: You have not logged in yet!"; more than 4 lines
                    before a login close the connection
  after a login     a command gets a few log lines (CR LF), mixed with an unrelated one; the
                    framework strips a leading "/"; "tovreload plugin <id>" reloads <id>
  quit              closes the connection

A line ends at CR or LF, is trimmed of blanks, CR, LF and NUL, and is cut at 2048 bytes.

  --port N          0 picks a free port; the first line on standard output names it
                    ("rcon listener on 127.0.0.1:PORT"), and --port-file gets it too
  --password PW     the configured password (default "changeme")
  --record FILE     every event, one line each, UTF-8: "connect", "recv <line>", "refused"
                    (a wrong login, written before the close delay), "close" (written before the
                    connection is closed, so a client that saw the close finds it recorded)
  --until-input-ends  stop when standard input ends (a test that started it closes it)
  --fault NAME      endless    after a command, log lines without end until "quit"
                    huge-line  after a command, one line of --huge-bytes bytes
                    binary     after a command, lines of bytes that are not UTF-8 text
                    close      close each connection at once, before the banner
                    mute       never send anything, not even the banner
                    no-answer  banner and login as usual, but a command gets no answer
                    hang-up    banner and login as usual, then a command closes the connection
                    banner     greet with another program's banner
                    escapes    after a command, lines that would drive a terminal: raw ESC
                               sequences, C1 controls, and U+FFE9 (which code page 936's
                               best-fit table turns into ESC) before "]0;" and "]52;"
"""

import argparse
import os
import re
import select
import socket
import socketserver
import sys
import threading
import time

MAX_LINE = 2048
TRIM = b" \t\r\n\x00"
RELOAD = re.compile(r"^tovreload plugin (\S+)$")


class Lines:
    """Splits received bytes as the framework's listener does."""

    def __init__(self):
        self.partial = bytearray()
        self.dropping = False

    def feed(self, data):
        lines = []
        for byte in data:
            if byte in (0x0D, 0x0A):
                line = bytes(self.partial).strip(TRIM)
                self.partial.clear()
                self.dropping = False
                if line:
                    lines.append(line.decode("utf-8", "replace"))
            elif len(self.partial) < MAX_LINE and not self.dropping:
                self.partial.append(byte)
            else:
                self.dropping = True
        return lines


class Record:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def add(self, event):
        if not self.path:
            return
        with self.lock, open(self.path, "a", encoding="utf-8", errors="backslashreplace") as f:
            f.write(event + "\n")
            f.flush()


def send_line(conn, text):
    conn.sendall(text.encode("utf-8") + b"\r\n")


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        server = self.server
        conn = self.request
        conn.settimeout(10)
        server.record.add("connect")
        try:
            self.converse(server, conn)
        except OSError:
            pass
        finally:
            server.record.add("close")
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()

    def incoming(self, conn, lines):
        """Lines as they arrive; ends when the client closes."""
        while True:
            data = conn.recv(4096)
            if not data:
                return
            for line in lines.feed(data):
                yield line

    def converse(self, server, conn):
        fault = server.fault
        if fault == "close":
            return
        lines = Lines()
        if fault == "mute":
            for line in self.incoming(conn, lines):
                server.record.add("recv " + line)
            return
        send_line(conn, "SSH-2.0-OpenSSH_9.2p1" if fault == "banner" else "RocketRcon v" + server.version)
        logged_in = False
        before_login = 0
        for line in self.incoming(conn, lines):
            server.record.add("recv " + line)
            if line == "quit":
                return
            if logged_in:
                if not self.answer(server, conn, lines, line):
                    return
                continue
            before_login += 1
            if before_login > 4:
                return
            words = line.split(" ")
            if words[0] == "login" and len(words) > 1:
                if words[1] == server.password:
                    logged_in = True
                    if server.compatible:
                        send_line(conn, "Logged in.")
                    continue
                send_line(conn, "Authentication failed." if server.compatible else "Error: Invalid password!")
                send_line(conn, "Good bye!")
                server.record.add("refused")
                time.sleep(1.5)
                return
            send_line(conn, "Error: You have not logged in yet!")

    def answer(self, server, conn, lines, line):
        """Answers one command after the login; False when the connection should end."""
        command = line.lstrip("/")
        fault = server.fault
        if fault == "no-answer":
            return True
        if fault == "hang-up":
            return False
        if fault == "endless":
            return self.endless(server, conn, lines)
        if fault == "huge-line":
            conn.sendall(b"x" * server.huge_bytes + b"\r\n")
            return True
        if fault == "binary":
            conn.sendall(b"\x01\x1b[31m\xff\xfe\xc3\x28 \x00 \xed\xa0\x80 \xc2\x9b2J\x7f end\r\n"
                         b"\x80\x81\x82\r" + "[TovLib] 插件已重载\r\n".encode("utf-8"))
            return True
        if fault == "escapes":
            conn.sendall("\x1b[2J\x1b]0;pwned\x07 \u009b31m \uffe9]0;title\uffe9\\ \uffe9]52;c;cHduZWQ=\x07\r\n"
                         .encode("utf-8") + "[TovLib] 插件已重载\r\n".encode("utf-8"))
            return True
        match = RELOAD.match(command)
        if match:
            plugin = match.group(1)
            send_line(conn, f"[TovLib] 正在重载插件 {plugin} ...")
            time.sleep(0.05)  # the framework logs from its main loop, not in one piece
            send_line(conn, "[World] 玩家 Nelson 加入了服务器")
            send_line(conn, f"[TovLib] 插件 {plugin} 已重载")
        else:
            send_line(conn, f"[Rocket] 未知命令：{command}")
        return True

    def endless(self, server, conn, lines):
        number = 0
        while True:
            readable, _, _ = select.select([conn], [], [], 0)
            if readable:
                data = conn.recv(4096)
                if not data:
                    return False
                for line in lines.feed(data):
                    server.record.add("recv " + line)
                    if line == "quit":
                        return False
            batch = "".join(f"[Log] 第 {number + i} 行\r\n" for i in range(50))
            conn.sendall(batch.encode("utf-8"))
            number += 50


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description="Stand-in RCON listener on 127.0.0.1")
    parser.add_argument("--port", type=int, default=27115, help="0 picks a free port")
    parser.add_argument("--port-file", help="the chosen port is written here once listening")
    parser.add_argument("--password", default="changeme")
    parser.add_argument("--version", default="4.9.3.0")
    parser.add_argument("--record", help="file that receives every event")
    parser.add_argument("--compatible", action="store_true", help="answer as the compatible listener")
    parser.add_argument("--fault", choices=["endless", "huge-line", "binary", "close", "mute", "no-answer",
                                            "hang-up", "banner", "escapes"])
    parser.add_argument("--huge-bytes", type=int, default=1024 * 1024)
    parser.add_argument("--until-input-ends", action="store_true", help="stop when standard input ends")
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.password = args.password
    server.version = args.version
    server.record = Record(args.record)
    server.compatible = args.compatible
    server.fault = args.fault
    server.huge_bytes = args.huge_bytes
    port = server.server_address[1]
    if args.port_file:
        temporary = args.port_file + ".tmp"
        with open(temporary, "w") as f:
            f.write(f"{port}\n")
        os.replace(temporary, args.port_file)
    print(f"rcon listener on 127.0.0.1:{port}", flush=True)
    if args.until_input_ends:
        def stop_at_end_of_input():
            while sys.stdin.buffer.read(4096):
                pass
            server.shutdown()
        threading.Thread(target=stop_at_end_of_input, daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
