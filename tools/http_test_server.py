#!/usr/bin/env python3
"""A raw-bytes HTTP/1.1 test server on 127.0.0.1, scripted by the test that starts it.

Prints its port on the first line of stdout, then reads one JSON command per line on stdin:

  {"queue": [ACTION, ...]}   answer the next connections' requests with these, in order
  {"default": ACTION}        answer with this whenever the queue is empty
  {"reset": true}            forget the queue, the default, the requests and their counter

An ACTION is an object with any of:
  "head": hex         bytes sent first (status line, header lines, empty line)
  "body": hex         bytes sent after the head
  "repeat": n         send "body" n times (large bodies without holding them in memory)
  "delay": seconds    wait this long before answering
  "hang": true        never answer; wait until the client goes away
  "pace": seconds     send the body one byte at a time, waiting this long before each byte
  "stall": true       after the answer, send nothing more and wait until the client goes away
  "auth": text        expected Authorization value; another one gets "unauthorized" instead
  "unauthorized": ACTION
  "keep_open": true   keep the connection for a further request instead of closing it

Every request is recorded, as its raw bytes, to RECORD_DIR/request-N (N from 1), written to a
temporary name first and renamed when complete. Each command is acknowledged with "ok".
"""

import json
import os
import socket
import sys
import threading

RECORD_DIR = sys.argv[1]
lock = threading.Lock()
state = {"queue": [], "default": None, "count": 0}
stopping = threading.Event()


def next_action():
    with lock:
        state["count"] += 1
        number = state["count"]
        action = state["queue"].pop(0) if state["queue"] else state["default"]
    return number, action


def read_head(conn, buffer):
    """The next request head and the bytes after it, or None when the client closed first."""
    while b"\r\n\r\n" not in buffer:
        data = conn.recv(65536)
        if not data:
            return None
        buffer += data
    head_end = buffer.index(b"\r\n\r\n") + 4
    return buffer[:head_end], buffer[head_end:]


def record_request(conn, head, buffer, number):
    """Writes the request with its body to the record file; returns the bytes after it."""
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or 0)
    path = os.path.join(RECORD_DIR, "request-%d" % number)
    with open(path + ".part", "wb") as out:
        out.write(head)
        remaining = length
        while remaining > 0:
            if not buffer:
                buffer = conn.recv(1 << 20)
                if not buffer:
                    break
            piece, buffer = buffer[:remaining], buffer[remaining:]
            out.write(piece)
            remaining -= len(piece)
    os.rename(path + ".part", path)
    return buffer


def wait_for_close(conn):
    conn.settimeout(0.2)
    while not stopping.is_set():
        try:
            if not conn.recv(65536):
                return
        except socket.timeout:
            continue
        except OSError:
            return


def answer(conn, action, head):
    if action is None:
        conn.sendall(b"HTTP/1.1 500 No Script\r\nContent-Length: 0\r\n\r\n")
        return False
    if "auth" in action:
        sent = b""
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"authorization":
                sent = value.strip()
        if sent != action["auth"].encode("latin-1"):
            return answer(conn, action["unauthorized"], head)
    if action.get("delay"):
        stopping.wait(action["delay"])
    if action.get("hang"):
        wait_for_close(conn)
        return False
    conn.sendall(bytes.fromhex(action.get("head", "")))
    body = bytes.fromhex(action.get("body", ""))
    pace = action.get("pace", 0)
    for _ in range(action.get("repeat", 1)):
        if not pace:
            conn.sendall(body)
            continue
        for i in range(len(body)):
            if stopping.wait(pace):
                return False
            conn.sendall(body[i:i + 1])
    if action.get("stall"):
        wait_for_close(conn)
        return False
    return bool(action.get("keep_open"))


def serve(conn):
    with conn:
        buffer = b""
        try:
            while True:
                got = read_head(conn, buffer)
                if got is None:
                    return
                head, buffer = got
                number, action = next_action()
                buffer = record_request(conn, head, buffer, number)
                if not answer(conn, action, head):
                    return
        except OSError:
            return


def accept_loop(listener):
    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(128)
    threading.Thread(target=accept_loop, args=(listener,), daemon=True).start()
    print(listener.getsockname()[1], flush=True)
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        command = json.loads(line)
        with lock:
            if command.get("reset"):
                state.update(queue=[], default=None, count=0)
                for name in os.listdir(RECORD_DIR):
                    if name.startswith("request-"):
                        os.remove(os.path.join(RECORD_DIR, name))
            if "queue" in command:
                state["queue"].extend(command["queue"])
            if "default" in command:
                state["default"] = command["default"]
        print("ok", flush=True)
    stopping.set()
    listener.close()


if __name__ == "__main__":
    main()
